// Small trees put together by hand, without insertion, for the page and
// tree-file tests.
#ifndef TESTS_INDEX_TREE_FIXTURE_H
#define TESTS_INDEX_TREE_FIXTURE_H

#include <cstring>
#include <string>

#include "process.h"
#include "rtree.h"

// CRTree takes a writable name.
struct Name {
    char buf[256];
    explicit Name(const std::string& s) { std::strncpy(buf, s.c_str(), sizeof buf - 1), buf[sizeof buf - 1] = 0; }
    operator char*() { return buf; }
};

inline CRTree* makeTree(const std::string& path, long pageSize, long type = 1) {
    Name n(path);
    return new CRTree(n, pageSize, type, 0.5f, 32, 0.4f, 0.3f);
}

// A data entry at the box [lo + k, hi + k] in every dimension.
inline CEntry* dataEntry(long id, float lo, float hi, float weight) {
    float low[DIM], high[DIM];
    for (int i = 0; i < DIM; ++i) {
        low[i] = lo + float(i);
        high[i] = hi + float(i);
    }
    CEntry* e = new CEntry();
    e->m_id = -id;
    e->m_mbr = new CRectangle(low, high);
    e->m_num = 1;
    e->m_p = weight;
    return e;
}

// Appends without insertion rules and recomputes the node's sums.
inline void append(CNode* node, CEntry* e) {
    node->m_entries[node->m_numEntries++] = e;
    node->recompute();
}

inline CLeafNode* leafWith(CRTree* tree, long firstId, int count, float at) {
    CLeafNode* leaf = new CLeafNode(tree);
    for (int k = 0; k < count; ++k)
        append(leaf, dataEntry(firstId + k, at + k, at + k + 0.5f, 0.125f));
    return leaf;
}

#endif

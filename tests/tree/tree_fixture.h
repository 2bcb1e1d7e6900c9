// Small helpers of the tree tests: trees with the builder's factors, boxes
// along the diagonal, hand-built nodes.
#ifndef TESTS_TREE_FIXTURE_H
#define TESTS_TREE_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "process.h"
#include "rtree.h"

// A tree with the builder's factors (0.5, 32, 0.4, 0.3) and its root, in a
// directory of its own. capacity, when given, replaces the M that the page
// size gives (such a tree is not for saving).
struct TestTree {
    TempDir dir;
    std::string fileName;
    std::unique_ptr<CRTree> tree;

    explicit TestTree(long pageSize, long capacity = 0, long type = 1)
        : fileName(dir.file("tree")) {
        tree.reset(new CRTree(&name()[0], pageSize, type, 0.5f, 32.0f, 0.4f, 0.3f));
        if (capacity > 0) tree->m_nodeCapacity = capacity;
        tree->initRoot();
    }
    CRTree* operator->() { return tree.get(); }
    CNode* root() { return tree->getRoot(); }
    // Replaces the root by a hand-built one.
    void setRoot(CNode* root) {
        delete tree->m_root;
        tree->m_root = root;
    }
    // The saved tree opened again (root only in memory).
    std::unique_ptr<CRTree> reopen() {
        tree->saveTree();
        return std::unique_ptr<CRTree>(new CRTree(&name()[0]));
    }

private:
    std::vector<char> m_name;
    std::vector<char>& name() {
        m_name.assign(fileName.begin(), fileName.end());
        m_name.push_back('\0');
        return m_name;
    }
};

struct Point {
    float v[DIM];
};

inline Point diag(float x) {
    Point p;
    for (int i = 0; i < DIM; ++i) p.v[i] = x;
    return p;
}

// The point x on axis `axis`, 0 elsewhere.
inline Point onAxis(int axis, float x) {
    Point p = diag(0);
    p.v[axis] = x;
    return p;
}

// The box [lo, hi] in every dimension.
inline CRectangle* cube(float lo, float hi) {
    return new CRectangle(diag(lo).v, diag(hi).v);
}

inline CRectangle* pointBox(const Point& p) { return new CRectangle(p.v); }

inline CEntry* dataEntry(long id, CRectangle* box, float weight = 0) {
    CEntry* e = new CEntry();
    e->m_id = -id;
    e->m_mbr = box;
    e->m_num = 1;
    e->m_p = weight;
    return e;
}

// A leaf of tree holding data entries ids first, first + 1, ... with the
// given boxes, in order.
inline CLeafNode* leafOf(CRTree* tree, long first, const std::vector<CRectangle*>& boxes) {
    CLeafNode* leaf = new CLeafNode(tree);
    for (size_t i = 0; i < boxes.size(); ++i)
        leaf->insertEntry(dataEntry(first + long(i), boxes[i]));
    return leaf;
}

// Data identifiers (positive) of a node's entries, in slot order.
inline std::vector<long> idsOf(CNode* node) {
    std::vector<long> ids;
    for (long i = 0; i < node->m_numEntries; ++i) ids.push_back(-node->getEntry(i)->m_id);
    return ids;
}

#endif

#include "leafnode.h"

#include <cmath>

#include "bytes.h"
#include "check.h"
#include "rtree.h"

// Leaf page, little-endian, D = DIM:
//   0   int32  level, always 0
//   4   int32  n, number of entries (the leaf's m_num)
//   8   float  m_p of the leaf
//   12  type 0 only: summary block m_exp[D], m_expDist, m_expSqDist
//   h + k * (8 + 8D): m_id as held (negated data id, int32), weight (float),
//                     low[D], high[D] (floats)
// h is 12 (type 1) or 12 + 4 (D + 2) (type 0).

CLeafNode::CLeafNode(long id) : CNode(id) {}

CLeafNode::CLeafNode(CRTree* tree) : CNode(0, tree) {
    m_entries = new CEntry*[tree->m_nodeCapacity];
}

CLeafNode::~CLeafNode() { freeEntries(); }

void CLeafNode::getBytesLength(long& header, long& entry) {
    header = 12 + 4 * (DIM + 2);
    entry = 8 + 8 * DIM;
}

void CLeafNode::getBytesLength2(long& header, long& entry) {
    header = 12;
    entry = 8 + 8 * DIM;
}

long CLeafNode::getBytesLength() {
    CHECK(m_rtree != NULL);
    long header, entry;
    if (hasSummaryBlock())
        getBytesLength(header, entry);
    else
        getBytesLength2(header, entry);
    return header + m_numEntries * entry;
}

void CLeafNode::toBytes(long& len, char** image) {
    CHECK(m_rtree != NULL);
    len = getBytesLength();
    char* out = new char[len];
    putInt32(out, m_level);
    putInt32(out + 4, m_numEntries);
    putFloat(out + 8, m_p);
    long at = 12 + putSummaryBlock(out + 12);
    for (long k = 0; k < m_numEntries; ++k, at += 8 + 8 * DIM) {
        CEntry* e = m_entries[k];
        putInt32(out + at, e->m_id);
        putFloat(out + at + 4, e->m_p);
        putBox(out + at + 8, e->m_mbr);
    }
    *image = out;
}

void CLeafNode::fromBytes(char* image) {
    long level = getInt32(image);
    long n = getInt32(image + 4);
    CHECK(m_rtree != NULL);
    m_p = getFloat(image + 8);
    CHECK_PAGE(std::isfinite(m_p) && "corrupt page");
    long header = 12 + getSummaryBlock(image + 12);
    long entry = 8 + 8 * DIM;
    checkPage(level, n, header, entry);
    CHECK_PAGE(level == 0 && "corrupt page");
    m_level = level;
    m_num = n;
    if (m_entries == NULL) m_entries = new CEntry*[n];
    long at = header;
    double weight = 0;
    // Counted as they are made, so that a refused page frees what it read.
    m_numEntries = 0;
    for (long k = 0; k < n; ++k, at += entry) {
        CEntry* e = new CEntry();
        m_entries[k] = e;
        m_numEntries = k + 1;
        e->m_id = getInt32(image + at);
        CHECK_PAGE(e->m_id < 0 && "corrupt page");  // data entries are negated
        e->m_p = getFloat(image + at + 4);
        CHECK_PAGE(std::isfinite(e->m_p) && "corrupt page");
        bool probability = e->m_p >= 0 && e->m_p <= 1;
        notePage(probability);
        CHECK(probability && "corrupt index: an entry's weight lies outside [0, 1]");
        weight += e->m_p;
        e->m_num = 1;
        e->m_mbr = getBox(image + at + 8);
    }
    bool weighed = isWeightSum(m_p, weight, n);
    notePage(weighed);
    CHECK(weighed && "corrupt index: a page's weight is not the sum of its entries' weights");
}

void CLeafNode::load() {
    // A stub has -1 entries; a leaf read once, even with no entries, is done.
    if (m_numEntries >= 0) return;
    readPage();
}

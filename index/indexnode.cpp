#include "indexnode.h"

#include "bytes.h"
#include "check.h"
#include "leafnode.h"
#include "rtree.h"

// Index page, little-endian, D = DIM:
//   0   int32  level (1 or more)
//   4   int32  n, number of entries
//   8   int32  m_num of the node
//   12  float  m_p of the node
//   16  type 0 only: summary block m_exp[D], m_expDist, m_expSqDist
//   h + k * (4 + 8D): child block number (int32), low[D], high[D] (floats)
// h is 16 (type 1) or 16 + 4 (D + 2) (type 0). Children's counts and
// weights live in their own pages.

CIndexNode::CIndexNode(long id) : CNode(id) {}

CIndexNode::CIndexNode(long level, CRTree* tree) : CNode(level, tree) {
    m_entries = new CEntry*[tree->m_nodeCapacity];
}

CIndexNode::~CIndexNode() { freeEntries(); }

void CIndexNode::getBytesLength(long& header, long& entry) {
    header = 16 + 4 * (DIM + 2);
    entry = 4 + 8 * DIM;
}

void CIndexNode::getBytesLength2(long& header, long& entry) {
    header = 16;
    entry = 4 + 8 * DIM;
}

long CIndexNode::getBytesLength() {
    CHECK(m_rtree != NULL);
    long header, entry;
    if (hasSummaryBlock())
        getBytesLength(header, entry);
    else
        getBytesLength2(header, entry);
    return header + m_numEntries * entry;
}

void CIndexNode::toBytes(long& len, char** image) {
    CHECK(m_rtree != NULL);
    len = getBytesLength();
    char* out = new char[len];
    putInt32(out, m_level);
    putInt32(out + 4, m_numEntries);
    putInt32(out + 8, m_num);
    putFloat(out + 12, m_p);
    long at = 16;
#ifndef INDEX_QUERY
    if (hasSummaryBlock()) {
        for (int d = 0; d < DIM; ++d, at += 4) putFloat(out + at, m_exp[d]);
        putFloat(out + at, m_expDist);
        putFloat(out + at + 4, m_expSqDist);
        at += 8;
    }
#endif
    for (long k = 0; k < m_numEntries; ++k) {
        CEntry* e = m_entries[k];
        putInt32(out + at, e->m_id);
        at += 4;
        for (int d = 0; d < DIM; ++d, at += 4) putFloat(out + at, e->m_mbr->m_low[d]);
        for (int d = 0; d < DIM; ++d, at += 4) putFloat(out + at, e->m_mbr->m_high[d]);
    }
    *image = out;
}

void CIndexNode::fromBytes(char* image) {
    long level = getInt32(image);
    long n = getInt32(image + 4);
    m_num = getInt32(image + 8);
    CHECK(m_rtree != NULL);
    m_p = getFloat(image + 12);
    long header, entry;
    getBytesLength2(header, entry);
#ifndef INDEX_QUERY
    if (hasSummaryBlock()) {
        getBytesLength(header, entry);
        long at = 16;
        for (int d = 0; d < DIM; ++d, at += 4) m_exp[d] = getFloat(image + at);
        m_expDist = getFloat(image + at);
        m_expSqDist = getFloat(image + at + 4);
    }
#endif
    checkPage(level, n, header, entry);
    CHECK(level >= 1 && "corrupt page");
    m_level = level;
    if (m_entries == NULL) m_entries = new CEntry*[n];
    long at = header;
    for (long k = 0; k < n; ++k, at += entry) {
        long id = getInt32(image + at);
        CHECK(id >= 2 && "corrupt page");  // block 1 is the root
        CNode* child;
        if (m_level == 1)
            child = new CLeafNode(id);
        else
            child = new CIndexNode(id);
        float low[DIM], high[DIM];
        getFloats(image + at + 4, low, DIM);
        getFloats(image + at + 4 + 4 * DIM, high, DIM);
        child->m_mbr = new CRectangle(low, high);
        child->m_rtree = m_rtree;
        child->m_expectedLevel = m_level - 1;
        m_entries[k] = child;
    }
    m_numEntries = n;
}

void CIndexNode::load() {
    // A stub has -1 entries; a node read once, even with no entries, is done.
    if (m_numEntries >= 0) return;
    readPage();
}

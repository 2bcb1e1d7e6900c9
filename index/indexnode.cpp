#include "indexnode.h"

#include <cmath>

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
    long at = 16 + putSummaryBlock(out + 16);
    for (long k = 0; k < m_numEntries; ++k, at += 4 + 8 * DIM) {
        CEntry* e = m_entries[k];
        putInt32(out + at, e->m_id);
        putBox(out + at + 4, e->m_mbr);
    }
    *image = out;
}

void CIndexNode::fromBytes(char* image) {
    long level = getInt32(image);
    long n = getInt32(image + 4);
    m_num = getInt32(image + 8);
    CHECK(m_rtree != NULL);
    m_p = getFloat(image + 12);
    CHECK_PAGE(std::isfinite(m_p) && "corrupt page");
    long header = 16 + getSummaryBlock(image + 16);
    long entry = 4 + 8 * DIM;
    checkPage(level, n, header, entry);
    CHECK_PAGE(level >= 1 && "corrupt page");
    m_level = level;
    if (m_entries == NULL) m_entries = new CEntry*[n];
    long at = header;
    // Counted as they are made, so that a refused page frees what it read.
    m_numEntries = 0;
    for (long k = 0; k < n; ++k, at += entry) {
        long id = getInt32(image + at);
        CHECK_PAGE(id >= 2 && "corrupt page");  // block 1 is the root
        CNode* child;
        if (m_level == 1)
            child = new CLeafNode(id);
        else
            child = new CIndexNode(id);
        m_entries[k] = child;
        m_numEntries = k + 1;
        child->m_mbr = getBox(image + at + 4);
        child->m_rtree = m_rtree;
        child->m_expectedLevel = m_level - 1;
    }
}

void CIndexNode::load() {
    // A stub has -1 entries; a node read once, even with no entries, is done.
    if (m_numEntries >= 0) return;
    readPage();
}

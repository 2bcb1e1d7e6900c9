#include "node.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "bytes.h"
#include "check.h"
#include "rtree.h"

CEntry::~CEntry() {
    delete m_mbr;
#ifdef INDEX_QUERY
    delete m_info;
#endif
}

CNode::CNode(long id)
    : m_level(-1), m_rtree(NULL), m_numEntries(-1), m_entries(NULL),
      m_expectedLevel(-1) {
    m_id = id;
}

CNode::CNode(long level, CRTree* tree)
    : m_level(level), m_rtree(tree), m_numEntries(0), m_entries(NULL),
      m_expectedLevel(-1) {
    m_mbr = new CRectangle();
}

CNode::~CNode() {}

void CNode::freeEntries() {
    for (long i = 0; i < m_numEntries; ++i) delete m_entries[i];
    delete[] m_entries;
    m_entries = NULL;
    m_numEntries = 0;
}

void CNode::recompute() {
    m_mbr->setEmpty();
    m_num = 0;
    m_p = 0;
    for (long i = 0; i < m_numEntries; ++i) {
        CEntry* e = m_entries[i];
        m_mbr->combine(e->m_mbr);
        m_num += e->m_num;
        m_p += e->m_p;
    }
}

// A float sum of k terms in [0, 1], in any order and grouping, takes each
// term through at most k - 1 roundings of at most u = 2^-24 (additions of
// subnormals are exact), so it lies within (k - 1) u / (1 - (k - 1) u) S of
// the exact sum S. The double sum lies within k 2^-53 S of S; twice that
// also bounds S by the double sum, and the last factor covers the rounding
// of the bound and of the difference.
bool CNode::isWeightSum(float weight, double sum, long terms) {
    const double u = 0x1p-24, k = double(terms);
    if (k * u >= 0.5) return true;  // pages of 2^23 entries: no bound worth the name
    double bound = ((k - 1) * u / (1 - k * u) + k * 0x1p-52) * (1 + 0x1p-40) * sum;
    return std::fabs(double(weight) - sum) <= bound;
}

void CNode::checkChildren() const {
    long num = 0;
    double weight = 0;
    for (long i = 0; i < m_numEntries; ++i) {
        const CNode* child = static_cast<const CNode*>(m_entries[i]);
        // The searches skip a node by the box its parent gives it.
        bool inside = true;
        for (long k = 0; k < child->m_numEntries; ++k)
            inside = inside && child->m_mbr->isContain(child->m_entries[k]->m_mbr);
        child->notePage(inside);
        CHECK(inside && "corrupt index: an entry outside its page's box in the parent page");
        num += child->m_num;
        weight += child->m_p;
    }
    bool counted = num == m_num;
    notePage(counted);
    CHECK(counted && "corrupt index: a page's count is not the sum of its children's");
    bool weighed = isWeightSum(m_p, weight, m_numEntries);
    notePage(weighed);
    CHECK(weighed && "corrupt index: a page's weight is not the sum of its entries' weights");
}

void CNode::notePage(bool ok) const {
    m_rtree->m_file->notePage(ok, pageNumber());
}

void CNode::checkPage(long level, long count, long header, long entrySize) {
    // Pages come from files; a count or level that does not fit this node
    // and its tree would make the decoder read or write past its buffers.
    long capacity = m_rtree->m_nodeCapacity;
    CHECK_PAGE(count >= 0 && count <= capacity && "corrupt page");
    CHECK_PAGE(header + count * entrySize <= m_rtree->m_pageSize && "corrupt page");
    CHECK_PAGE(level >= 0 && level < CRTree::MAX_LEVELS && "corrupt page");
    CHECK_PAGE((m_expectedLevel < 0 || level == m_expectedLevel) && "corrupt page");
}

void CNode::readPage() {
    CHECK(m_rtree != NULL);
    m_rtree->claimBlock(m_id);
    char* image = NULL;
    m_rtree->m_file->readEntry(m_id, &image);
    std::unique_ptr<char[]> owned(image);
    fromBytes(image);
}

bool CNode::hasSummaryBlock() const {
#ifdef INDEX_QUERY
    // The query program writes no pages and reads only the compact layout.
    return false;
#else
    return m_rtree->m_rtype == 0;
#endif
}

long CNode::putSummaryBlock(char* at) const {
#ifdef INDEX_QUERY
    (void)at;
#else
    if (hasSummaryBlock()) {
        for (int d = 0; d < DIM; ++d) putFloat(at + 4 * d, m_exp[d]);
        putFloat(at + 4 * DIM, m_expDist);
        putFloat(at + 4 * DIM + 4, m_expSqDist);
        return 4 * (DIM + 2);
    }
#endif
    return 0;
}

long CNode::getSummaryBlock(const char* at) {
#ifdef INDEX_QUERY
    (void)at;
#else
    if (hasSummaryBlock()) {
        getFloats(at, m_exp, DIM);
        m_expDist = getFloat(at + 4 * DIM);
        m_expSqDist = getFloat(at + 4 * DIM + 4);
        for (int d = 0; d < DIM; ++d) CHECK_PAGE(std::isfinite(m_exp[d]) && "corrupt page");
        CHECK_PAGE(std::isfinite(m_expDist) && std::isfinite(m_expSqDist) && "corrupt page");
        return 4 * (DIM + 2);
    }
#endif
    return 0;
}

void CNode::putBox(char* at, const CRectangle* box) {
    for (int d = 0; d < DIM; ++d) putFloat(at + 4 * d, box->m_low[d]);
    for (int d = 0; d < DIM; ++d) putFloat(at + 4 * (DIM + d), box->m_high[d]);
}

CRectangle* CNode::getBox(const char* at) const {
    float low[DIM], high[DIM];
    getFloats(at, low, DIM);
    getFloats(at + 4 * DIM, high, DIM);
    // Builds write finite bounds only. An infinite one has no middle, and
    // the dominance test would cut a region on its own bound for ever.
    for (int d = 0; d < DIM; ++d)
        CHECK_PAGE(std::isfinite(low[d]) && std::isfinite(high[d]) && "corrupt page");
    bool ordered = true;
    for (int d = 0; d < DIM; ++d) ordered = ordered && low[d] <= high[d];
    notePage(ordered);
    CHECK(ordered && "corrupt index: a box whose low bound lies above its high bound");
    return new CRectangle(low, high);
}

std::ostream& CNode::dump(std::ostream& os) {
    os << std::labs(m_id) << " " << m_level << " ";
    m_mbr->dump(os);
    os << std::endl;
    return os;
}

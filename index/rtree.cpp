#include "rtree.h"

#include <climits>
#include <memory>
#include <vector>

#include "bytes.h"
#include "check.h"

// Tree file: blocks of P bytes. Block 0 is the tree header, block k (k >= 1)
// the page of the node numbered k, numbered breadth-first from the root (1),
// each node's children in entry order; every block is zero-padded to P.
// Header, little-endian:
//   0   int32  P, the page size (also the block length)
//   4   int32  page-layout type: 1 compact pages, 0 pages with summary block
//   8   int32  M, the node capacity
//   12  float  fill factor
//   16  float  near-minimum-overlap factor
//   20  float  split factor
//   24  float  reinsert factor
// Page layouts: indexnode.cpp and leafnode.cpp. No field records DIM; the
// page size and capacity give it away (see fitsThisDim).

namespace {

// Page size of a tree created with page size 0 in a build of dimension d:
// room for nine leaf entries with the summary block.
long smallPageSize(int d) { return 92 + 76 * d; }

// Node capacity of a tree of page size P and page-layout type in a build
// of dimension d: that of calNodeCapacity, with d for DIM.
long capacityAt(int d, long pageSize, long type) {
    long summary = type == 0 ? 4 * (d + 2) : 0;
    long index = (pageSize - 16 - summary) / (4 + 8 * d);
    long leaf = (pageSize - 12 - summary) / (8 + 8 * d);
    return index < leaf ? index : leaf;
}

// The dimension whose trees have this header, 0 if none from 2 to 5.
int dimOfHeader(long pageSize, long type, long capacity) {
    for (int d = 2; d <= 5; ++d)
        if (pageSize == smallPageSize(d)) return capacity == 8 ? d : 0;
    for (int d = 2; d <= 5; ++d)
        if (capacity >= 2 && capacity == capacityAt(d, pageSize, type)) return d;
    return 0;
}

}  // namespace

CRTree::CRTree(char* fileName, long pageSize, long type, float fill,
               float nearMinimumOverlap, float split, float reinsert)
    : m_root(NULL), m_fillFactor(fill),
      m_nearMinimumOverlapFactor(nearMinimumOverlap), m_splitFactor(split),
      m_reinsertFactor(reinsert), m_file(NULL), m_nodeCapacity(0),
      m_pageSize(pageSize), m_rtype(type) {
    CRectangle::initMinMaxCoord();
    CHECK(pageSize >= 0 && pageSize <= INT_MAX);
    if (pageSize != 0) {
        m_nodeCapacity = calNodeCapacity();
    } else {
        m_nodeCapacity = 8;
        long hI, eI, hL, eL;
        CIndexNode::getBytesLength(hI, eI);
        CLeafNode::getBytesLength(hL, eL);
        long index = hI + 9 * eI, leaf = hL + 9 * eL;
        m_pageSize = index > leaf ? index : leaf;
    }
    // Insertion needs room for two entries per node.
    CHECK(m_nodeCapacity >= 2);
    m_file = new CDiskFile(fileName, m_pageSize);
}

CRTree::CRTree(char* fileName)
    : m_root(NULL), m_fillFactor(0), m_nearMinimumOverlapFactor(0),
      m_splitFactor(0), m_reinsertFactor(0), m_file(NULL), m_nodeCapacity(0),
      m_pageSize(0), m_rtype(1) {
    CRectangle::initMinMaxCoord();
    m_file = new CDiskFile(fileName);
    // A refused file throws out of the constructor, past the destructor.
    try {
        m_file->open(false);
        readHeader();
        loadRoot();
        m_file->close();
    } catch (...) {
        delete m_root;
        delete m_file;
        throw;
    }
}

CRTree::~CRTree() {
    delete m_root;
    delete m_file;
}

void CRTree::initRoot() { m_root = new CLeafNode(this); }

long CRTree::calNodeCapacity() {
    long hI, eI, hL, eL;
    if (m_rtype == 0) {
        CIndexNode::getBytesLength(hI, eI);
        CLeafNode::getBytesLength(hL, eL);
    } else {
        CIndexNode::getBytesLength2(hI, eI);
        CLeafNode::getBytesLength2(hL, eL);
    }
    long index = long(double(m_pageSize - hI) / double(eI));
    long leaf = long(double(m_pageSize - hL) / double(eL));
    return index < leaf ? index : leaf;
}

void CRTree::readHeader() {
    char* block = NULL;
    m_file->readEntry(0, &block);
    std::unique_ptr<char[]> owned(block);
    m_pageSize = getInt32(block);
    m_rtype = getInt32(block + 4);
    m_nodeCapacity = getInt32(block + 8);
    m_fillFactor = getFloat(block + 12);
    m_nearMinimumOverlapFactor = getFloat(block + 16);
    m_splitFactor = getFloat(block + 20);
    m_reinsertFactor = getFloat(block + 24);
    if (m_rtype != 0 && m_rtype != 1)
        checkNote("%s: page-layout type %ld in its header: a damaged tree file, or not one",
                  m_file->m_fileName, m_rtype);
    CHECK((m_rtype == 0 || m_rtype == 1) && "corrupt tree header");
    if (!fitsThisDim()) noteOtherDim();
    CHECK(fitsThisDim() && "tree file written for another dimensionality");
}

// A tree made with page size 0 has P = 92 + 76 DIM and M = 8; any other
// has the capacity that its P and type give at this DIM. The small page
// sizes of the other DIMs are never a multiple of 1 KB, so they tell.
bool CRTree::fitsThisDim() {
    if (m_pageSize == smallPageSize(DIM)) return m_nodeCapacity == 8;
    for (int d = 2; d <= 5; ++d)
        if (m_pageSize == smallPageSize(d)) return false;
    return m_nodeCapacity >= 2 && m_nodeCapacity == calNodeCapacity();
}

void CRTree::noteOtherDim() {
    int found = dimOfHeader(m_pageSize, m_rtype, m_nodeCapacity);
    if (found != 0)
        checkNote("%s: a tree file of DIM %d (page size %ld, node capacity %ld); "
                  "this program reads DIM %d",
                  m_file->m_fileName, found, m_pageSize, m_nodeCapacity, DIM);
    else
        checkNote("%s: page size %ld and node capacity %ld fit a tree file of no DIM "
                  "from 2 to 5; this program reads DIM %d",
                  m_file->m_fileName, m_pageSize, m_nodeCapacity, DIM);
}

void CRTree::writeHeader() {
    char header[28];
    putInt32(header, m_pageSize);
    putInt32(header + 4, m_rtype);
    putInt32(header + 8, m_nodeCapacity);
    putFloat(header + 12, m_fillFactor);
    putFloat(header + 16, m_nearMinimumOverlapFactor);
    putFloat(header + 20, m_splitFactor);
    putFloat(header + 24, m_reinsertFactor);
    m_file->writeEntry(0, getHeaderSize(), header);
}

void CRTree::loadRoot() {
    char* block = NULL;
    claimBlock(1);
    m_file->readEntry(1, &block);
    std::unique_ptr<char[]> owned(block);
    long level = getInt32(block);
    CHECK_PAGE_OF(m_file, 1, level >= 0 && level < MAX_LEVELS && "corrupt page");
    if (level != 0)
        m_root = new CIndexNode(level, this);
    else
        m_root = new CLeafNode(this);
    m_root->fromBytes(block);
    // Callers size arrays by the root's count: it cannot exceed what the
    // file's leaves can hold.
    CHECK_PAGE_OF(m_file, 1,
                  m_root->m_num >= 0 &&
                      m_root->m_num <= (m_file->blockCount() - 1) * m_nodeCapacity &&
                      "corrupt page");
    m_root->m_mbr->setEmpty();
    for (long i = 0; i < m_root->m_numEntries; ++i)
        m_root->m_mbr->combine(m_root->getEntry(i)->m_mbr);
}

// Breadth-first order of the in-memory tree, the root first, into order.
static void breadthFirst(CNode* root, std::vector<CNode*>& order) {
    order.clear();
    order.push_back(root);
    for (size_t i = 0; i < order.size(); ++i) {
        CNode* n = order[i];
        if (n->isLeaf()) continue;
        for (long k = 0; k < n->m_numEntries; ++k)
            order.push_back(static_cast<CNode*>(n->getEntry(k)));
    }
}

void CRTree::allocateNodeId() {
    std::vector<CNode*> order;
    breadthFirst(m_root, order);
    for (size_t i = 0; i < order.size(); ++i) order[i]->m_id = long(i + 1);
}

void CRTree::saveTree() {
    m_file->open(true);
    // One walk both numbers the nodes (as allocateNodeId does) and gives the
    // order of their blocks; the builder saves a tree per object, so the
    // list is kept between calls.
    static std::vector<CNode*> order;
    breadthFirst(m_root, order);
    for (size_t i = 0; i < order.size(); ++i) order[i]->m_id = long(i + 1);
    writeHeader();
    for (size_t i = 0; i < order.size(); ++i) {
        long len = 0;
        char* image = NULL;
        order[i]->toBytes(len, &image);
        m_file->writeEntry(long(i + 1), len, image);
        delete[] image;
    }
    m_file->close();
}

void CRTree::loadChildren(CNode* node, CEntry** out) {
    CStack<CNode*> stack;
    stack.push(node);
    long count = 0;
    while (!stack.isEmpty()) {
        CNode* n = stack.pop();
        if (n->isLeaf()) {
            for (long i = 0; i < n->m_numEntries; ++i) {
                // out holds node->m_num entries; pages must agree with it.
                CHECK_PAGE_OF(m_file, node->pageNumber(), count < node->m_num && "corrupt page");
                out[count++] = n->getEntry(i);
            }
        } else {
            for (long i = 0; i < n->m_numEntries; ++i) {
                CNode* child = static_cast<CNode*>(n->getEntry(i));
                child->load();
                stack.push(child);
            }
            n->checkChildren();
        }
    }
    CHECK_PAGE_OF(m_file, node->pageNumber(), count == node->m_num && "corrupt page");
}

void CRTree::claimBlock(long id) {
    long long blocks = m_file->blockCount();
    if (!(id >= 1 && id < blocks))
        checkNote("%s: page %ld lies past the file's last block, %lld: "
                  "a cut or damaged tree file",
                  m_file->m_fileName, id, blocks - 1);
    CHECK(id >= 1 && id < blocks && "corrupt page");
    if ((long long)m_claimed.size() != blocks) m_claimed.assign(size_t(blocks), false);
    // Each node has one parent: a block listed twice makes a cycle or a
    // shared subtree.
    if (m_claimed[size_t(id)])
        checkNote("%s: page %ld is listed twice: a damaged tree file", m_file->m_fileName, id);
    CHECK(!m_claimed[size_t(id)] && "corrupt page");
    m_claimed[size_t(id)] = true;
}

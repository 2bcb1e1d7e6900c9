// The uncertain object: loading its instance tree, its marginal cumulative
// distributions and the cheap tests built on them.
#include "group.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "check.h"

char CGroup::m_path[128] = "";
int CGroup::m_dim = 0;

CGroup::CGroup(long id, GINFO* info, CRectangle* mbr)
    : m_id(id), m_mbr(new CRectangle(mbr)), m_info(info), m_nIns(0),
      m_rtree(NULL), m_status(2), m_ins(NULL) {
    for (int d = 0; d < DIM; ++d) m_cdf[d] = NULL;
}

CGroup::~CGroup() {
    unload();
    delete m_mbr;
}

void CGroup::requireInstances(long id, long count) {
    // Such an object dominates nothing, yet its box would prune every
    // object it covers.
    if (count < 1) checkNote("object %ld holds no instances", id);
    CHECK(count >= 1 && "corrupt index: an object without instances");
}

void CGroup::load() {
    if (m_rtree != NULL) return;
    char name[128];
    int len = snprintf(name, sizeof name, "%s/%d", m_path, int(m_id));
    CHECK(len >= 0 && len < int(sizeof name));
    m_rtree = new CRTree(name);
    m_rtree->m_file->open(false);
    CNode* root = m_rtree->getRoot();
    requireInstances(m_id, root->m_num);
    // The tree of another object (two files swapped) lies elsewhere.
    CHECK(m_mbr->isContain(root->m_mbr) &&
          "corrupt index: an instance tree outside its object's box");
    m_nIns = int(root->m_num);
    m_ins = new CEntry*[m_nIns];
    m_rtree->loadChildren(root, m_ins);
    requireExactBox();
    // Stable passes from the last dimension to the first: each pass leaves
    // ties in the order of the later dimensions, the last one lexicographic.
    for (int d = DIM - 1; d >= 0; --d) {
        m_dim = d;
        std::stable_sort(m_ins, m_ins + m_nIns, compDim);
        m_cdf[d] = new float[2 * m_nIns];
        long double sum = 0;
        for (int j = 0; j < m_nIns; ++j) {
            m_cdf[d][2 * j] = m_ins[j]->m_mbr->m_low[d];
            sum += m_ins[j]->m_p;
            m_cdf[d][2 * j + 1] = float(sum);
        }
    }
    m_rtree->m_file->close();
}

void CGroup::requireExactBox() const {
    CRectangle box;
    bool points = true;
    for (int j = 0; j < m_nIns; ++j) {
        const CRectangle* r = m_ins[j]->m_mbr;
        for (int d = 0; d < DIM; ++d) points = points && r->m_low[d] == r->m_high[d];
        box.combine(r);
    }
    if (!points) checkNote("object %ld: an instance of its tree is not a point", m_id);
    CHECK(points && "corrupt index: an instance that is not a point");
    // The box tests prune by the object's box: one that is looser than its
    // instances, as another writer of the format may leave it, gives wrong
    // answers. Equal in value, as -0 and +0 are: either may come first.
    bool exact = true;
    for (int d = 0; d < DIM; ++d)
        exact = exact && box.m_low[d] == m_mbr->m_low[d] && box.m_high[d] == m_mbr->m_high[d];
    if (!exact)
        checkNote("object %ld: its box in global is not the bounding box of its instances: "
                  "rebuild the index with this brask",
                  m_id);
    CHECK(exact && "corrupt index: an object's box is looser than its instances; rebuild it");
}

void CGroup::unload() {
    if (m_rtree == NULL) return;
    delete m_rtree;
    m_rtree = NULL;
    delete[] m_ins;
    m_ins = NULL;
    for (int d = 0; d < DIM; ++d) {
        delete[] m_cdf[d];
        m_cdf[d] = NULL;
    }
    m_nIns = 0;
}

bool CGroup::compDim(CEntry* a, CEntry* b) {
    return a->m_mbr->m_low[m_dim] < b->m_mbr->m_low[m_dim];
}

float CGroup::getCDF(float* p) {
    if (m_rtree == NULL) load();
    CHECK(isLoaded());
    float sum = 0;
    CStack<CNode*> stack;
    stack.push(m_rtree->getRoot());
    while (!stack.isEmpty()) {
        CNode* node = stack.pop();
        int code = CRectangle::relativePos(node->m_mbr, p);
        if (code == 1) {
            sum += node->m_p;
        } else if (code == 2 || code == 3) {
            for (long i = 0; i < node->m_numEntries; ++i) {
                CEntry* e = node->getEntry(i);
                if (node->isLeaf()) {
                    if (CRectangle::relativePos(e->m_mbr->m_low, p) == 1) sum += e->m_p;
                } else {
                    CNode* child = static_cast<CNode*>(e);
                    child->load();
                    stack.push(child);
                }
            }
        }
    }
    return sum;
}

bool CGroup::pruneByDim(CGroup* g) {
    g->load();
    CHECK(g->isLoaded());
    CHECK(isLoaded());
    for (int d = 0; d < DIM; ++d) {
        const float* a = m_cdf[d];
        const float* b = g->m_cdf[d];
        int j = 0, k = 0;
        while (j < m_nIns && k < g->m_nIns) {
            if (a[2 * j] > b[2 * k]) {
                if (double(b[2 * k + 1]) > double(a[2 * j + 1]) + 1e-7) return false;
                ++k;
            } else {
                ++j;
            }
        }
    }
    return true;
}

void CGroup::setMD(CGroup* g) {
    long double md = 0;
    for (int d = 0; d < DIM; ++d)
        md += double(g->m_info->expLow[d]) - double(m_info->expLow[d]);
    m_info->md = float(md);
}

bool CGroup::pruneByEXP(CGroup* g) {
    bool result = false;
    const int n = m_nIns;
    for (int d = 0; d < DIM; ++d) {
        double x = g->m_info->expLow[d];
        double v = g->m_info->var[d];
        if (x > m_mbr->m_high[d] || n <= 0) continue;
        const float* cdf = m_cdf[d];
        int j = n / 2;
        while (j < n && !(cdf[2 * j] > x)) ++j;
        if (j == n || j == 0) continue;
        for (; j < n; ++j) {
            double t = double(cdf[2 * j]) - x;
            float b = float(1.0 - 1.0 / (t * t / v + 1.0));
            if (b > cdf[2 * j + 1]) {
                result = true;
                break;
            }
        }
    }
    return result;
}

void CGroup::dump() {
    load();
    for (int i = 0; i < m_nIns; ++i) {
        m_ins[i]->m_mbr->dump(std::cout);
        std::cout << std::endl;
    }
    m_mbr->dump(std::cout);
    std::cout << std::endl;
}

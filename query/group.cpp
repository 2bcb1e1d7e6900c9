// The uncertain object: loading its instance tree, its marginal cumulative
// distributions and the cheap tests built on them.
#include "group.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <sys/stat.h>

#include "check.h"
#include "instance_count.h"
#include "summary_bounds.h"

char CGroup::m_path[128] = "";
int CGroup::m_dim = 0;
bool CGroup::m_unitMass = false;

CGroup::CGroup(long id, GINFO* info, CRectangle* mbr)
    : m_id(id), m_mbr(new CRectangle(mbr)), m_info(info), m_nIns(0),
      m_rtree(NULL), m_status(NEW), m_count(-1), m_countBound(-1), m_total(0), m_ins(NULL) {
    for (int d = 0; d < DIM; ++d) m_cdf[d] = NULL;
}

CGroup::~CGroup() {
    unload();
    delete m_mbr;
}

namespace {

void instanceTreeName(char* name, size_t size, long id) {
    int len = snprintf(name, size, "%s/%ld", CGroup::m_path, id);
    CHECK(len >= 0 && len < int(size));
}

}  // namespace

double CGroup::meanRounding(int d) const {
    return summary_bounds::meanRounding(
        m_count, summary_bounds::magnitude(m_mbr->m_low, m_mbr->m_high, d));
}

double CGroup::massTolerance() const { return summary_bounds::massTolerance(m_count); }

void CGroup::checkRoot(CNode* root) {
    requireInstances(m_id, root->m_num);
    // The tree of another object (two files swapped) lies elsewhere.
    CHECK(m_mbr->isContain(root->m_mbr) &&
          "corrupt index: an instance tree outside its object's box");
    m_count = root->m_num;
    // The box test, the expected-position filter and the statistics bound
    // of the search hold for objects whose probabilities sum to 1.
    bool massOne = !m_unitMass || std::fabs(double(root->m_p) - 1) <= massTolerance();
    if (!massOne)
        checkNote("object %ld: its probabilities sum to %.9g, and the search needs 1 for "
                  "every object: the input was at fault, not the index; rebuild the index "
                  "from input whose probabilities sum to 1",
                  m_id, double(root->m_p));
    CHECK(massOne && "the index was built from probabilities that do not sum to 1");
    if (m_info == NULL) return;
    // A global_STAT of another index of the same size.
    bool fits = summary_bounds::expectedWithinBox(m_count, m_info->expLow, m_mbr->m_low,
                                                  m_mbr->m_high);
    if (!fits)
        checkNote("object %ld: its expected position in global_STAT lies outside its box", m_id);
    CHECK(fits && "corrupt index: a summary record does not fit its object");
}

void CGroup::readRoot() {
    if (m_count >= 0) return;
    char name[128];
    instanceTreeName(name, sizeof name, m_id);
    CRTree tree(name);
    checkRoot(tree.getRoot());
}

namespace {

// Sum of p (x - c)^2 over the instances in dimension d, in double.
double momentAbout(CEntry** ins, int n, int d, double c) {
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        double diff = double(ins[j]->m_mbr->m_low[d]) - c;
        sum += double(ins[j]->m_p) * diff * diff;
    }
    return sum;
}

// Relative error of k double roundings in a row (k far below 2^52).
double doubleGamma(double k) {
    double t = k * 0x1p-53;
    return t / (1 - t);
}

// A lower bound on the variance sum p (x - c*)^2, c* = S / P the exact
// mean, from the double sums mean = fl(S) and mass = fl(P) of n weights
// p >= 0 and coordinates |x| <= X. Each sum is within gamma_n of its exact
// value, so c' = fl(mean / mass) lies within
//   delta = (2 gamma_n / (1 - gamma_n) + 2^-52) X
// of c*, and the moment about c' exceeds the variance by exactly
// P (c' - c*)^2. The moment's own double sum is within gamma_{n+3} of it.
// Without the subtraction, instances that share a coordinate, whose
// variance is 0, would need a stored variance of P (c' - c*)^2 > 0. The
// few roundings of the bound itself are in the margin of gamma_{n+12}.
double varianceBelow(CEntry** ins, int n, int d, double mean, double mass, double X) {
    if (!(mass > 0)) return 0;
    for (int j = 0; j < n; ++j)
        if (!(ins[j]->m_p >= 0)) return 0;
    double gn = doubleGamma(n);
    double delta = (2 * gn / (1 - gn) + 0x1p-52) * X;
    double g = doubleGamma(n + 12.0);
    double least = momentAbout(ins, n, d, mean / mass) * (1 - g) - mass * (1 + g) * delta * delta;
    return std::fmax(least, 0.0);
}

// Whether the builder's float variance in dimension d can overflow: its
// terms are p fl(fl(x - mean)^2), formed in float from the stored floats
// as here. A square beyond the floats makes the sum +inf; otherwise the
// float sum of n terms p sq >= 0, in any order and with or without fused
// multiply-adds, stays within gamma_n of their exact sum, and no partial
// sum rounds to +inf while that bound stays below 2^128 - 2^103, the
// least value that rounds there. The double sum of the exact products p sq
// carries gamma_n of its own.
bool builderVarianceCanOverflow(CEntry** ins, int n, int d, float mean) {
    using summary_bounds::roundingGamma;
    double sum = 0;
    for (int j = 0; j < n; ++j) {
        float diff = ins[j]->m_mbr->m_low[d] - mean;
        float square = diff * diff;
        if (std::isinf(square)) return true;
        sum += double(ins[j]->m_p) * double(square);
    }
    const double kRoundsToInfinity = 0x1.ffffffp127;
    return sum * (1 + roundingGamma(n)) * (1 + doubleGamma(n + 3.0)) >= kRoundsToInfinity;
}

}  // namespace

long CGroup::countBound() {
    if (m_count >= 0) return m_count;
    if (m_countBound >= 0) return m_countBound;
    char name[128];
    instanceTreeName(name, sizeof name, m_id);
    struct stat st;
    // A file that cannot be looked at is read, and refused, as usual.
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) {
        readRoot();
        return m_count;
    }
    const long entryBytes = 8 + 8 * DIM;
    m_countBound = (static_cast<long>(st.st_size) + entryBytes - 1) / entryBytes;
    return m_countBound;
}

// The stored mean lies within its rounding bound of the exact one. The
// stored variance is at least the variance (the second moment about the
// exact mean) and at most the second moment about the stored mean, as
// the builder sums it, or about the exact one, each less or more their
// rounding; it is +inf only where the builder's float sum can overflow.
void CGroup::checkSummaryAgainstInstances() {
    using namespace summary_bounds;
    bool fits = true;
    for (int d = 0; d < DIM && fits; ++d) {
        double mean = 0, mass = 0;
        for (int j = 0; j < m_nIns; ++j) {
            mean += double(m_ins[j]->m_p) * m_ins[j]->m_mbr->m_low[d];
            mass += m_ins[j]->m_p;
        }
        double size = summary_bounds::magnitude(m_mbr->m_low, m_mbr->m_high, d);
        // The double sums carry rounding too, far below the float bounds.
        double slack = meanRounding(d) * (1 + 1e-9) + m_nIns * 0x1p-50 * size;
        double stored = m_info->expLow[d];
        if (!(std::fabs(stored - mean) <= slack)) fits = false;

        double least = varianceBelow(m_ins, m_nIns, d, mean, mass, size);
        double most = std::fmax(momentAbout(m_ins, m_nIns, d, stored),
                                momentAbout(m_ins, m_nIns, d, mean));
        double g = roundingGamma(m_count + 3.0) + 1e-9;
        double tiny = (m_count + 1.0) * 2 * kSubnormal;
        double var = m_info->var[d];
        double upper = most * (1 + g) + tiny;
        if (std::isinf(var))
            fits = fits && builderVarianceCanOverflow(m_ins, m_nIns, d, m_info->expLow[d]);
        else
            fits = fits && var <= upper && var >= least * (1 - g) - tiny;
    }
    if (!fits)
        checkNote("object %ld: global_STAT does not match its instances; rebuild the index",
                  m_id);
    CHECK(fits && "corrupt index: a summary record does not fit its object");
}

void CGroup::load() {
    if (m_rtree != NULL) return;
    char name[128];
    instanceTreeName(name, sizeof name, m_id);
    m_rtree = new CRTree(name);
    m_rtree->m_file->open(false);
    CNode* root = m_rtree->getRoot();
    m_nIns = int(root->m_num);
    m_ins = new CEntry*[m_nIns];
    // The pages first: a root weight that its children do not give is a
    // damaged file, one that they give is what the input held.
    m_rtree->loadChildren(root, m_ins);
    checkRoot(root);
    requireExactBox();
    if (m_info != NULL) checkSummaryAgainstInstances();
    long double total = 0;
    for (int j = 0; j < m_nIns; ++j) total += m_ins[j]->m_p;
    m_total = double(total);
    // The marginal pre-test compares what the exact test does: shares of
    // the total where that counts as 1, the last of them 1.
    long double scale = m_unitMass && total > 0 ? 1 / total : 1;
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
            m_cdf[d][2 * j + 1] = float(sum * scale);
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
    // An object accepted without a test may not be loaded when it is
    // tested against the objects accepted before it.
    load();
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

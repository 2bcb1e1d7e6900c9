// Brute-force reference tests of dominance, which check the
// divide-and-conquer test, and the older split heuristic that balanced both
// objects' shaded mass. No program calls them.
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "check.h"
#include "group.h"
#include "options.h"

// The comparator takes only two records, so the axis reaches it through this global. Set it before
// each sort and leave it unchanged until the sort ends.
int GLOBAL_DIMENSION = 0;

namespace {

// Probability tolerance of the exact test.
constexpr double kEpsilon = zorv_options::kProbTolerance;
// Reference grid test NaiveDominate2 allows a little more.
constexpr double kGridEpsilon = 1e-6;

// Frees the records and their box copies; the tree entries they were made from are untouched.
void freeInstList(InstList& insts) {
    for (inst* i : insts) {
        delete i->rect;
        delete i;
    }
    insts.clear();
}

// Strict order for std::list::sort (a stable merge sort): a before b unless
// b may go first.
bool instBefore(inst* a, inst* b) { return !sortOnDimension(b, a); }

// Enumerates the points of a grid: point i takes in dimension d the value
// whose index is digit d of i in base m. Returns false at the first point
// where test(p) fails.
template <class Test>
bool everyGridPoint(const std::vector<double>* grid, int m, Test test, int* tested) {
    // Each grid[d] must hold m values. With m = 3, point 5 has the digits 2 and 1, so it takes
    // grid[0][2] and grid[1][1].
    int total = int(std::pow(double(m), DIM));
    float p[DIM];
    for (int i = 0; i < total; ++i) {
        int rest = i;
        for (int d = 0; d < DIM; ++d) {
            p[d] = float(grid[d][rest % m]);
            rest /= m;
        }
        if (!test(p)) return false;
    }
    *tested = total;
    return true;
}

}  // namespace

// Two records with equal coordinate and owner each go before the other, so this is not the strict
// order that std::list::sort requires; instBefore negates the swapped call to get one.
bool sortOnDimension(inst* a, inst* b) {
    float x = a->rect->m_low[GLOBAL_DIMENSION];
    float y = b->rect->m_low[GLOBAL_DIMENSION];
    if (x > y) return false;
    if (x == y) return a->owner <= b->owner;
    return true;
}

// ---------------------------------------------------------------------------
// Reference tests

bool CGroup::TooNaiveDominate(CGroup* g) {
    if (!isLoaded()) load();
    if (!g->isLoaded()) g->load();
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    // One more than both instance counts, for the extra coordinate 0 added to each dimension. Two
    // and three instances give m = 6, which is 36 points in two dimensions.
    int m = m_nIns + g->m_nIns + 1;
    std::vector<double> grid[DIM];
    for (int d = 0; d < DIM; ++d) {
        for (int i = 0; i < m_nIns; ++i) grid[d].push_back(m_ins[i]->m_mbr->m_low[d]);
        for (int i = 0; i < g->m_nIns; ++i) grid[d].push_back(g->m_ins[i]->m_mbr->m_low[d]);
        grid[d].push_back(0);
    }
    int tested = 0;
    // Both distributions step only at instance coordinates, so the grid combines those of both
    // objects. A difference of exactly kEpsilon passes, and the masses are compared as they stand,
    // not as shares.
    bool passed = everyGridPoint(grid, m, [&](float* p) {
        return !(g->getProbabilityMass(p) - getProbabilityMass(p) > kEpsilon);
    }, &tested);
    if (!passed) return false;
    std::cout << "naive checked " << tested << std::endl;
    return true;
}

bool CGroup::NaiveDominate2(CGroup* g) {
    if (!isLoaded()) load();
    if (!g->isLoaded()) g->load();
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    // The coordinates of g suffice: lowering a point to the nearest ones at or below it keeps g's
    // mass and can only reduce this object's, so the largest excess shows up there.
    int m = g->m_nIns + 1;
    // The smallest coordinate of g over all dimensions fills the extra slot of each axis.
    float smallest = g->m_ins[0]->m_mbr->m_low[0];
    for (int i = 0; i < g->m_nIns; ++i)
        for (int d = 0; d < DIM; ++d)
            if (g->m_ins[i]->m_mbr->m_low[d] < smallest) smallest = g->m_ins[i]->m_mbr->m_low[d];
    std::vector<double> grid[DIM];
    for (int d = 0; d < DIM; ++d) {
        for (int i = 0; i < g->m_nIns; ++i) grid[d].push_back(g->m_ins[i]->m_mbr->m_low[d]);
        grid[d].push_back(smallest);
    }
    int tested = 0;
    return everyGridPoint(grid, m, [&](float* p) {
        return !(g->getProbabilityMass(p) - getProbabilityMass(p) > kGridEpsilon);
    }, &tested);
}

bool CGroup::NaiveDominate(CGroup* g) {
    if (!isLoaded()) load();
    if (!g->isLoaded()) g->load();
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    // Tests g's own instances first, then the corner of each pair. Starting k at j + 1 skips
    // mirrored pairs, so 4 instances give 4 + 6 = 10 points.
    for (int j = 0; j < g->m_nIns; ++j)
        if (violatesAt(g, g->m_ins[j]->m_mbr->m_low)) return false;
    CRectangle out;
    for (int j = 0; j < g->m_nIns; ++j) {
        for (int k = j + 1; k < g->m_nIns; ++k) {
            getDummyPoint(g->m_ins[j]->m_mbr, g->m_ins[k]->m_mbr, &out);
            if (violatesAt(g, out.m_low)) return false;
        }
    }
    return true;
}

// Sweeps each dimension alone and fails as soon as g's running mass exceeds this object's. With A
// holding 0.5 at 1 and 0.5 at 3, and B holding 1.0 at 2, the sums at 2 are 0.5 against 1.0, so it
// fails. Both objects must already be loaded.
bool CGroup::sortingCheckPassed(CGroup* g) {
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    EntryList l1, l2;
    getObjectsInRec(m_mbr, &l1);
    g->getObjectsInRec(g->m_mbr, &l2);
    InstList insts;
    createInstanceList(insts, l1, l2);
    bool passed = true;
    for (int d = 0; d < DIM && passed; ++d) {
        GLOBAL_DIMENSION = d;
        insts.sort(instBefore);
        long double sum[2] = {0, 0};
        // At equal coordinates A's records come first, so a tie is credited to A before B's mass
        // is compared.
        for (inst* i : insts) {
            sum[i->owner] += i->prob;
            if (sum[1] > sum[0]) {
                passed = false;
                break;
            }
        }
    }
    // Reached on failure too, which is why the sweep breaks out instead of returning.
    freeInstList(insts);
    return passed;
}

// Builds the lowest point that has both instances at or below it, the larger coordinate in each
// dimension: (2,7) and (4,1) give (4,7). Both boxes must be points.
void CGroup::getDummyPoint(CRectangle* p1, CRectangle* p2, CRectangle* out) {
    for (int i = 0; i < DIM; ++i) {
        CHECK(p1->m_low[i] == p1->m_high[i]);
        CHECK(p2->m_low[i] == p2->m_high[i]);
        float v = p1->m_low[i] > p2->m_low[i] ? p1->m_low[i] : p2->m_low[i];
        out->m_low[i] = v;
        out->m_high[i] = v;
    }
}

// Keeps the region's extent in the split dimension and stretches the others down to 0: [2,4] x
// [3,6] split in dimension 0 becomes [2,4] x [0,6]. splitDim must be set first, and the caller
// deletes the box.
CRectangle* CGroup::makeShadedRec(RInfo* r) {
    CRectangle* shaded = new CRectangle(r->rec);
    for (int d = 0; d < DIM; ++d)
        if (d != r->splitDim) shaded->m_low[d] = 0.0f;
    return shaded;
}

// Expects lists of single instances, as getObjectsInRec yields; the first list gets owner 0, the
// second owner 1. Boxes are copied so that freeInstList can delete them.
void CGroup::createInstanceList(InstList& insts, EntryList& l1, EntryList& l2) {
    int owner = 0;
    for (EntryList* l : {&l1, &l2}) {
        for (CEntry* e : *l) {
            inst* i = new inst();
            i->rect = new CRectangle(e->m_mbr);
            i->prob = e->m_p;
            i->owner = owner;
            insts.push_back(i);
        }
        ++owner;
    }
}

// ---------------------------------------------------------------------------
// Older split heuristic: balance both objects' shaded mass

int CGroup::chooseSplitDimension(RInfo* r, CGroup* g) {
    // Starting below zero lets a valid dimension win even with no mass in it; -1 is returned only
    // when none is valid. Ties keep the lower dimension.
    double best = -1.0;
    int result = -1;
    for (int d = 0; d < DIM; ++d) {
        // validDimension and makeShadedRec work on r's split dimension, so each candidate is
        // stored there before they are called; the winner overwrites it at the end.
        r->splitDim = d;
        if (!validDimension(r)) continue;
        CRectangle* shaded = makeShadedRec(r);
        double s = g->getProbMassInRec(shaded) + getProbMassInRec(shaded);
        delete shaded;
        if (s > best) {
            result = d;
            best = s;
        }
    }
    r->splitDim = result;
    return result;
}

double CGroup::getSplitLoc(RInfo* r, CGroup* g) {
    CHECK(validDimension(r));
    CRectangle* shaded = makeShadedRec(r);
    EntryList l1, l2;
    double Up = getObjectsInRec(shaded, &l1);
    double Vp = g->getObjectsInRec(shaded, &l2);
    InstList insList;
    createInstanceList(insList, l1, l2);
    GLOBAL_DIMENSION = r->splitDim;
    insList.sort(instBefore);
    // The first record supplies the fallback location below, so the shaded box must reach at least
    // one instance.
    CHECK(!insList.empty());
    long double Up_left = 0, Vp_left = 0;
    double least = std::numeric_limits<double>::infinity();
    double loc = insList.front()->rect->m_low[r->splitDim];
    for (inst* i : insList) {
        if (i->owner == 0)
            Up_left += i->prob;
        else
            Vp_left += i->prob;
        // The totals were summed in walk order: the last running sum may
        // pass them in the last bits.
        if (Up_left > Up && Up_left - Up < 1e-9) Up_left = Up;
        if (Vp_left > Vp && Vp_left - Vp < 1e-9) Vp_left = Vp;
        CHECK(Up_left <= Up);
        CHECK(Vp_left <= Vp);
        // The cost is zero when the location halves both masses. With Up = Vp = 1 and running sums
        // 0.5 and 0.25, it is 0 + 0.5 = 0.5. Each imbalance is weighted by its object's mass.
        double cost = double(Up * std::fabs(2 * Up_left - Up) + Vp * std::fabs(2 * Vp_left - Vp));
        // The strict comparison keeps the lowest coordinate among equal costs.
        if (cost < least) {
            least = cost;
            loc = i->rect->m_low[r->splitDim];
        }
    }
    freeInstList(insList);
    delete shaded;
    return loc;
}

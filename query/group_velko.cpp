// Regions, probability-mass queries and the divide-and-conquer dominance
// test between two uncertain objects, with the brute-force reference tests
// and the older balance-cost split heuristic.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "check.h"
#include "group.h"
#include "options.h"

int GLOBAL_DIMENSION = 0;

namespace {

// Probability tolerance, and the slack of every overlap test.
constexpr double kEpsilon = zorv_options::kProbTolerance;
// Reference grid test NaiveDominate2 allows a little more.
constexpr double kGridEpsilon = 1e-6;

// Query boxes reach down to the lowest float, so that no instance lies
// below them.
constexpr float kLowest = -FLT_MAX;

// A dimension of a region may be split when it is wide enough: fine builds
// resolve coordinates to 0.001, coarse ones to 1.0.
bool wideEnough(float low, float high) {
    double w = double(high) - double(low);
    if (zorv_options::kFineThresholds) return w > zorv_options::kSplitWidth;
    return w >= zorv_options::kSplitWidth;
}

// Width small enough for a region to count as a point.
bool pointWide(float low, float high) {
    double w = double(high) - double(low);
    if (zorv_options::kFineThresholds) return w <= zorv_options::kPointWidth;
    return w < zorv_options::kPointWidth;
}

// Box from the lowest float up to the point p.
void boxBelow(const float* p, CRectangle* box) {
    for (int d = 0; d < DIM; ++d) {
        box->m_low[d] = kLowest;
        box->m_high[d] = p[d];
    }
}

enum class Visit { kSkip, kDescend };

// Depth-first walk over a loaded instance tree from its root. onChild sees
// each index child (after making sure it is loaded) and says whether to
// descend; onLeafEntry sees each instance of a leaf that is reached.
template <class OnChild, class OnLeafEntry>
void walkTree(CRTree* tree, OnChild onChild, OnLeafEntry onLeafEntry) {
    CStack<CNode*> stack;
    stack.push(tree->getRoot());
    while (!stack.isEmpty()) {
        CNode* node = stack.pop();
        for (long i = 0; i < node->m_numEntries; ++i) {
            CEntry* e = node->getEntry(i);
            if (node->isLeaf()) {
                onLeafEntry(e);
            } else {
                CNode* child = static_cast<CNode*>(e);
                child->load();
                if (onChild(child) == Visit::kDescend) stack.push(child);
            }
        }
    }
}

// Where a region is cut in d when no better location is known: the middle
// of its bounds. An infinite bound would put the middle on that bound and
// make a child equal to its parent, so the middle is taken between the
// finite floats and moved off a bound; whenever validDimension holds, the
// cut then lies strictly inside (for finite bounds it is the plain middle).
double midpoint(const CRectangle* rec, int d) {
    float low = rec->m_low[d], high = rec->m_high[d];
    double mid = (double(std::max(low, -FLT_MAX)) + double(std::min(high, FLT_MAX))) * 0.5;
    float cut = float(mid);
    if (cut <= low) return std::nextafter(low, std::numeric_limits<float>::infinity());
    if (cut >= high) return std::nextafter(high, -std::numeric_limits<float>::infinity());
    return mid;
}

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

bool sortOnDimension(inst* a, inst* b) {
    float x = a->rect->m_low[GLOBAL_DIMENSION];
    float y = b->rect->m_low[GLOBAL_DIMENSION];
    if (x > y) return false;
    if (x == y) return a->owner <= b->owner;
    return true;
}

// ---------------------------------------------------------------------------
// Regions and probability-mass queries

bool CGroup::isIntersected(CRectangle* a, CRectangle* b) {
    for (int d = 0; d < DIM; ++d) {
        if (double(b->m_low[d]) - double(a->m_high[d]) > kEpsilon) return false;
        if (double(a->m_low[d]) - double(b->m_high[d]) > kEpsilon) return false;
    }
    return true;
}

bool CGroup::pointDominated(float* a, float* b) {
    for (int d = 0; d < DIM; ++d)
        if (a[d] > b[d]) return false;
    return true;
}

void CGroup::freeRInfoMemory(RInfo* r) {
    delete r->rec;
    delete r->ALow;
    delete r->BLow;
    delete r->AHigh;
    delete r->BHigh;
    delete r;
}

void CGroup::copyStats(statistics* A, statistics* B) {
    CHECK(A->known);
    B->prob = A->prob;
    B->num = A->num;
    B->known = true;
}

double CGroup::getProbabilityMass(float* p) {
    CRectangle below;
    boxBelow(p, &below);
    float sum = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            if (below.isContain(child->m_mbr)) {
                sum += child->m_p;
                return Visit::kSkip;
            }
            return isIntersected(child->m_mbr, &below) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            if (isIntersected(e->m_mbr, &below)) sum += e->m_p;
        });
    return sum;
}

void CGroup::getDominanceInformation(float* p, statistics* st) {
    CHECK(!st->known);
    CHECK(st->prob == 0 && st->num==0);
    st->known = true;
    CRectangle below;
    boxBelow(p, &below);
    float sum = 0;
    long num = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            if (below.isContain(child->m_mbr)) {
                sum += child->m_p;
                num += child->m_num;
                return Visit::kSkip;
            }
            return isIntersected(child->m_mbr, &below) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            if (isIntersected(e->m_mbr, &below)) {
                sum += e->m_p;
                num += e->m_num;
            }
        });
    st->prob = sum;
    st->num = int(num);
}

double CGroup::shareAt(const float* p, double mass) const {
    if (!m_unitMass || !(m_total > 0)) return mass;
    // The mass queries count every instance within the slack of p: all of
    // them, its whole mass, which counts as 1 whatever its float sum.
    bool whole = true;
    for (int d = 0; d < DIM; ++d)
        whole = whole && double(m_mbr->m_high[d]) - double(p[d]) <= kEpsilon;
    return whole ? 1.0 : mass / m_total;
}

void CGroup::getStats(RInfo* r, CGroup* g) {
    if (!r->ALow->known) {
        CHECK(!r->BLow->known);
        getDominanceInformation(r->rec->m_low, r->ALow);
        g->getDominanceInformation(r->rec->m_low, r->BLow);
        r->ALow->prob = shareAt(r->rec->m_low, r->ALow->prob);
        r->BLow->prob = g->shareAt(r->rec->m_low, r->BLow->prob);
    }
    if (!r->AHigh->known) {
        CHECK(!r->BHigh->known);
        getDominanceInformation(r->rec->m_high, r->AHigh);
        g->getDominanceInformation(r->rec->m_high, r->BHigh);
        r->AHigh->prob = shareAt(r->rec->m_high, r->AHigh->prob);
        r->BHigh->prob = g->shareAt(r->rec->m_high, r->BHigh->prob);
    }
}

int CGroup::getEntriesInRec(RInfo* r, EntryList* objList) {
    CHECK(objList->size()==0);
    CRectangle* rec = r->rec;
    long num = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            if (rec->isContain(child->m_mbr)) {
                objList->push_back(child);
                num += child->m_num;
                return Visit::kSkip;
            }
            return isIntersected(child->m_mbr, rec) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            if (isIntersected(e->m_mbr, rec)) {
                objList->push_back(e);
                num += e->m_num;
            }
        });
    return int(num);
}

int CGroup::getGridQualifiedObjects(RInfo* r, EntryList* objList) {
    CHECK(objList->size()==0);
    CRectangle belowHigh, belowLow;
    boxBelow(r->rec->m_high, &belowHigh);
    boxBelow(r->rec->m_low, &belowLow);
    CRectangle* mbr = &belowHigh;
    CRectangle* mbr2 = &belowLow;
    long num = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            if (mbr2->isContain(child->m_mbr)) return Visit::kSkip;
            return isIntersected(child->m_mbr, mbr) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* pEnt) {
            if (!isIntersected(mbr2, pEnt->m_mbr) && isIntersected(mbr, pEnt->m_mbr)) {
                CHECK(!isIntersected(mbr2,pEnt->getRect()));
                objList->push_back(pEnt);
                num += pEnt->m_num;
            }
        });
    CHECK(num == r->BHigh->num - r->BLow->num);
    return int(num);
}

void CGroup::getTheGridPoint(EntryList* objList, CRectangle* gP) {
    gP->clone(objList->front()->m_mbr);
    for (CEntry* e : *objList) gP->combine(e->m_mbr);
    for (int d = 0; d < DIM; ++d) gP->m_low[d] = gP->m_high[d];
}

double CGroup::getObjectsInRec(CRectangle* rect, EntryList* objList) {
    CHECK(objList->size()==0);
    double sum = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            bool reached = rect->isContain(child->m_mbr) || isIntersected(child->m_mbr, rect);
            return reached ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            if (isIntersected(e->m_mbr, rect)) {
                objList->push_back(e);
                sum += e->m_p;
            }
        });
    return sum;
}

// ---------------------------------------------------------------------------
// Divide-and-conquer dominance test

bool CGroup::dominate(CGroup* g) {
    if (!isLoaded()) load();
    if (!g->isLoaded()) g->load();
    return ourDominate(g);
}

bool CGroup::simpleDominanceChecksPassed(CGroup* g) {
    return pointDominated(m_mbr->m_high, g->m_mbr->m_low);
}

bool CGroup::simpleDominanceChecksFailed(CGroup* g) {
    for (int d = 0; d < DIM; ++d)
        if (m_mbr->m_high[d] > g->m_mbr->m_high[d] || m_mbr->m_low[d] > g->m_mbr->m_low[d])
            return true;
    return false;
}

bool CGroup::ourDominate(CGroup* g) {
    // Dominance is defined only between objects with instances.
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    if (simpleDominanceChecksPassed(g)) return true;
    if (simpleDominanceChecksFailed(g)) return false;

    RInfo* start = new RInfo();
    delete start->rec;
    start->rec = getNotDominatedRec(m_mbr, g->m_mbr);
    start->splitDim = 0;
    std::list<RInfo*> recList;
    recList.push_back(start);
    EntryList objList;

    bool violated = false;
    while (!recList.empty() && !violated) {
        RInfo* r = recList.front();
        recList.pop_front();
        getStats(r, g);
        int status = getStatus(r);
        if (status == 1) {
            violated = true;
        } else if (status == 2) {
            objList.clear();
            int m = g->getEntriesInRec(r, &objList);
            if (tinyRectangle(r->rec))
                violated = violatesAt(g, r->rec->m_high);
            else if (m <= 2)
                violated = !fewInstances(r, g, objList, recList);
            else
                manyInstances(r, m, objList, recList);
        }
        freeRInfoMemory(r);
    }
    for (RInfo* r : recList) freeRInfoMemory(r);
    objList.clear();
    return !violated;
}

int CGroup::getStatus(RInfo* r) {
    if (r->BLow->prob - r->ALow->prob > kEpsilon) return 1;
    if (r->BHigh->prob - r->AHigh->prob > kEpsilon) return 1;
    // F_A only grows from the low corner and F_B never passes its value at
    // the high corner; with no B instance in between, F_B stays flat.
    if (r->ALow->prob >= r->BHigh->prob || r->BLow->num == r->BHigh->num) return 0;
    return 2;
}

bool CGroup::tinyRectangle(CRectangle* rec) {
    for (int d = 0; d < DIM; ++d)
        if (!pointWide(rec->m_low[d], rec->m_high[d])) return false;
    return true;
}

bool CGroup::splittable(float low, float high) {
    return std::nextafter(low, std::numeric_limits<float>::infinity()) < high;
}

bool CGroup::validDimension(RInfo* r) {
    float low = r->rec->m_low[r->splitDim];
    float high = r->rec->m_high[r->splitDim];
    return wideEnough(low, high) && splittable(low, high);
}

bool CGroup::violatesAt(CGroup* g, float* p) {
    double massA = shareAt(p, getProbabilityMass(p));
    double massB = g->shareAt(p, g->getProbabilityMass(p));
    return massB - massA > kEpsilon;
}

bool CGroup::fewInstances(RInfo* r, CGroup* g, EntryList& objList,
                          std::list<RInfo*>& recList) {
    objList.clear();
    g->getGridQualifiedObjects(r, &objList);
    CHECK(objList.size()>0);
    int largest = getSplitDimension(r, objList);
    if (r->splitDim == -1) return true;
    if (largest == 1) {
        // Every listed instance reaches into r in every dimension once:
        // their joint maximum is the only point where F_B can peak. It may
        // lie up to the overlap slack above r, which does no harm.
        CRectangle gP;
        getTheGridPoint(&objList, &gP);
        return !violatesAt(g, gP.m_low);
    }
    keepOnlyOverlappingPoints(r, objList);
    size_t n = objList.size();
    bool moved = verifyAndAdjustDimension(r) != 0;
    if (r->splitDim == -1) return true;
    double splitLoc;
    if (n == 2 || moved) {
        splitLoc = midpoint(r->rec, r->splitDim);
    } else {
        CHECK(objList.size()>2);
        splitLoc = adjustSplitLoc(r, getMedianSplitLoc(r, objList, int(n / 2)));
    }
    splitInto(r, splitLoc, recList);
    return true;
}

void CGroup::manyInstances(RInfo* r, int m, EntryList& objList,
                           std::list<RInfo*>& recList) {
    verifyAndAdjustDimension(r);
    if (r->splitDim == -1) return;
    int d = r->splitDim;
    double splitLoc = getPivot(r, objList, m / 2) + r->rec->m_low[d];
    splitInto(r, adjustSplitLoc(r, splitLoc), recList);
}

double CGroup::adjustSplitLoc(RInfo* r, double splitLoc) {
    int d = r->splitDim;
    float low = r->rec->m_low[d];
    float high = r->rec->m_high[d];
    // Listed entries may lie up to the overlap slack outside r.
    if (splitLoc < low) splitLoc = low;
    if (splitLoc > high) splitLoc = high;
    // The children take the location as a float: one on a bound would make
    // a child equal to r.
    float cut = float(splitLoc);
    // Also a location that is not a number (from an infinite bound).
    if (!(cut > low && cut < high)) splitLoc = midpoint(r->rec, d);
    return splitLoc;
}

void CGroup::splitInto(RInfo* r, double splitLoc, std::list<RInfo*>& recList) {
    RInfo* lowChild = new RInfo();
    RInfo* highChild = new RInfo();
    splitRectangle(r, lowChild, highChild, splitLoc);
    recList.push_back(lowChild);
    recList.push_back(highChild);
}

int CGroup::getSplitDimension(RInfo* r, EntryList& objList) {
    int count[DIM] = {};
    for (EntryList::iterator ilist = objList.begin(); ilist != objList.end(); ++ilist) {
        for (int i = 0; i < DIM; ++i) {
            CHECK((*ilist)->m_mbr->m_low[i] == (*ilist)->m_mbr->m_high[i]);
            // The listing admits instances up to 1e-7 above a bound, the
            // excess formed in double; the check forms it the same way.
            CHECK(r->rec->m_high[i] >= (*ilist)->m_mbr->m_low[i] ||
                  double((*ilist)->m_mbr->m_low[i]) - double(r->rec->m_high[i]) < 0.0000001);
            if ((*ilist)->m_mbr->m_low[i] >= r->rec->m_low[i]) ++count[i];
        }
    }
    int smallest = count[0], largest = count[0], best = 0;
    for (int d = 1; d < DIM; ++d) {
        if (count[d] < smallest) smallest = count[d];
        if (count[d] > largest) {
            largest = count[d];
            best = d;
        }
    }
    r->splitDim = smallest == 0 ? -1 : best;
    return largest;
}

void CGroup::keepOnlyOverlappingPoints(RInfo* r, EntryList& objList) {
    EntryList::iterator ilist = objList.begin();
    while (ilist != objList.end()) {
        CHECK((*ilist)->m_mbr->m_low[r->splitDim] == (*ilist)->m_mbr->m_high[r->splitDim]);
        CHECK(double((*ilist)->m_mbr->m_low[r->splitDim]) -
                  double(r->rec->m_high[r->splitDim]) < 0.0000001);
        if ((*ilist)->m_mbr->m_low[r->splitDim] < r->rec->m_low[r->splitDim])
            ilist = objList.erase(ilist);
        else
            ++ilist;
    }
}

int CGroup::verifyAndAdjustDimension(RInfo* r) {
    if (validDimension(r)) return 0;
    int first = r->splitDim;
    for (int k = 1; k < DIM; ++k) {
        r->splitDim = (first + k) % DIM;
        if (validDimension(r)) return 1;
    }
    r->splitDim = -1;
    return 1;
}

CRectangle* CGroup::getNotDominatedRec(CRectangle* A, CRectangle* B) {
    CRectangle* S = new CRectangle(B);
    if (isIntersected(A, B)) return S;
    CHECK(pointDominated(A->m_high,B->m_high));
    CHECK(pointDominated(A->m_low,B->m_low));
    CHECK(!pointDominated(A->m_high,B->m_low));
    // Beyond A's upper bound F_A is 1 only when every other dimension
    // already holds all of A's mass: cut only when one dimension reaches
    // into B's range.
    int reaching = 0, cutDim = -1;
    for (int d = 0; d < DIM; ++d) {
        if (A->m_high[d] > B->m_low[d]) {
            ++reaching;
            cutDim = d;
        }
    }
    if (reaching == 1) S->m_high[cutDim] = A->m_high[cutDim];
    return S;
}

void CGroup::splitRectangle(RInfo* parent, RInfo* lowChild, RInfo* highChild,
                            double splitLoc) {
    CHECK(splitLoc <= parent->rec->m_high[parent->splitDim]);
    int d = parent->splitDim;
    float cut = float(splitLoc);

    CHECK(!lowChild->ALow->known && !lowChild->BLow->known);
    lowChild->rec->clone(parent->rec);
    lowChild->rec->m_high[d] = cut;
    lowChild->splitDim = (d + 1) % DIM;
    copyStats(parent->ALow, lowChild->ALow);
    copyStats(parent->BLow, lowChild->BLow);
    CHECK(!lowChild->AHigh->known && !lowChild->BHigh->known);

    CHECK(!highChild->AHigh->known && !highChild->BHigh->known);
    highChild->rec->clone(parent->rec);
    highChild->rec->m_low[d] = cut;
    highChild->splitDim = (d + 1) % DIM;
    copyStats(parent->AHigh, highChild->AHigh);
    copyStats(parent->BHigh, highChild->BHigh);
    CHECK(!highChild->ALow->known && !highChild->BLow->known);
}

double CGroup::getMedian(TupleList& tuples) {
    if (tuples.empty()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (tuple* t : tuples) sum += t->value;
    double mean = sum / double(tuples.size());
    double pivot = tuples.front()->value;
    double nearest = std::fabs(mean - pivot);
    for (tuple* t : tuples) {
        double dist = std::fabs(mean - t->value);
        if (dist < nearest) {
            nearest = dist;
            pivot = t->value;
        }
    }
    return pivot;
}

double CGroup::getPivot(RInfo* r, EntryList& objList, int threshold) {
    int d = r->splitDim;
    double lowBound = r->rec->m_low[d];
    TupleList group;
    for (CEntry* e : objList) {
        tuple* t = new tuple;
        t->value = (double(e->m_mbr->m_low[d]) + double(e->m_mbr->m_high[d])) * 0.5 - lowBound;
        t->weight = double(e->m_num);
        group.push_back(t);
    }
    double pivot;
    for (;;) {
        pivot = getMedian(group);
        if (group.size() == 1) break;
        TupleList lower, equalList, upper;
        double lowerWeight = 0, equalWeight = 0;
        for (tuple* t : group) {
            if (t->value < pivot) {
                lower.push_back(t);
                lowerWeight += t->weight;
            } else if (t->value == pivot) {
                equalList.push_back(t);
                equalWeight += t->weight;
            } else {
                upper.push_back(t);
            }
        }
        group.clear();
        CHECK(equalList.size()>0);
        if (lowerWeight <= threshold && threshold <= lowerWeight + equalWeight) {
            freeTupleList(lower);
            freeTupleList(equalList);
            freeTupleList(upper);
            break;
        }
        freeTupleList(equalList);
        if (threshold < lowerWeight) {
            freeTupleList(upper);
            group.swap(lower);
        } else {
            threshold = int(threshold - (lowerWeight + equalWeight));
            CHECK(threshold>0);
            freeTupleList(lower);
            group.swap(upper);
        }
    }
    freeTupleList(group);
    return pivot;
}

double CGroup::getMedianSplitLoc(RInfo* r, EntryList& objList, int threshold) {
    return getPivot(r, objList, threshold) + r->rec->m_low[r->splitDim];
}

// ---------------------------------------------------------------------------
// Reference tests

bool CGroup::TooNaiveDominate(CGroup* g) {
    if (!isLoaded()) load();
    if (!g->isLoaded()) g->load();
    CHECK(isLoaded());
    CHECK(g->isLoaded());
    int m = m_nIns + g->m_nIns + 1;
    std::vector<double> grid[DIM];
    for (int d = 0; d < DIM; ++d) {
        for (int i = 0; i < m_nIns; ++i) grid[d].push_back(m_ins[i]->m_mbr->m_low[d]);
        for (int i = 0; i < g->m_nIns; ++i) grid[d].push_back(g->m_ins[i]->m_mbr->m_low[d]);
        grid[d].push_back(0);
    }
    int tested = 0;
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
    int m = g->m_nIns + 1;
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
        for (inst* i : insts) {
            sum[i->owner] += i->prob;
            if (sum[1] > sum[0]) {
                passed = false;
                break;
            }
        }
    }
    freeInstList(insts);
    return passed;
}

void CGroup::getDummyPoint(CRectangle* p1, CRectangle* p2, CRectangle* out) {
    for (int i = 0; i < DIM; ++i) {
        CHECK(p1->m_low[i] == p1->m_high[i]);
        CHECK(p2->m_low[i] == p2->m_high[i]);
        float v = p1->m_low[i] > p2->m_low[i] ? p1->m_low[i] : p2->m_low[i];
        out->m_low[i] = v;
        out->m_high[i] = v;
    }
}

void CGroup::freeTupleList(TupleList& tuples) {
    while (!tuples.empty()) {
        delete tuples.front();
        tuples.pop_front();
    }
}

CRectangle* CGroup::makeShadedRec(RInfo* r) {
    CRectangle* shaded = new CRectangle(r->rec);
    for (int d = 0; d < DIM; ++d)
        if (d != r->splitDim) shaded->m_low[d] = 0.0f;
    return shaded;
}

double CGroup::getProbMassInRec(CRectangle* rect) {
    double sum = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            if (rect->isContain(child->m_mbr)) {
                sum += child->m_p;
                return Visit::kSkip;
            }
            return isIntersected(child->m_mbr, rect) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            if (isIntersected(e->m_mbr, rect)) sum += e->m_p;
        });
    return sum;
}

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
    double best = -1.0;
    int result = -1;
    for (int d = 0; d < DIM; ++d) {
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
        double cost = double(Up * std::fabs(2 * Up_left - Up) + Vp * std::fabs(2 * Vp_left - Vp));
        if (cost < least) {
            least = cost;
            loc = i->rect->m_low[r->splitDim];
        }
    }
    freeInstList(insList);
    delete shaded;
    return loc;
}

// ---------------------------------------------------------------------------
// Printers

void CGroup::printStats(statistics* st) {
    if (st->known)
        std::cout << "stats:  " << st->prob << "--->  " << st->num << std::endl;
    else
        std::cout << "stats not known " << std::endl;
}

void CGroup::printRInfo(RInfo* r) {
    std::cout << "PRINT INFO OF REC " << std::endl;
    std::cout << "==========================" << std::endl;
    r->rec->print();
    std::cout << "split dimension: " << r->splitDim << std::endl;
    std::cout << "ALow:      ";
    printStats(r->ALow);
    std::cout << "BLow:      ";
    printStats(r->BLow);
    std::cout << "AHigh:      ";
    printStats(r->AHigh);
    std::cout << "BHigh:      ";
    printStats(r->BHigh);
    std::cout << "==========================" << std::endl;
}

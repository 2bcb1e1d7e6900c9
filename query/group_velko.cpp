// The divide-and-conquer dominance test between two uncertain objects: the
// region where A might fail to dominate B is split until each part is
// settled by the masses at its corners or by one point.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "check.h"
#include "group.h"
#include "options.h"

namespace {

// Probability tolerance of the test.
constexpr double kEpsilon = zorv_options::kProbTolerance;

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

}  // namespace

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

void CGroup::freeTupleList(TupleList& tuples) {
    while (!tuples.empty()) {
        delete tuples.front();
        tuples.pop_front();
    }
}

// Regions of the dominance test and the probability-mass queries on an
// object's instance tree: the mass at or below a point, and the entries
// within or reaching into a region.
#include <cfloat>
#include <iostream>

#include "check.h"
#include "group.h"
#include "options.h"

namespace {

// Probability tolerance, and the slack of every overlap test.
constexpr double kEpsilon = zorv_options::kProbTolerance;

// Query boxes reach down to the lowest float, so that no instance lies
// below them.
constexpr float kLowest = -FLT_MAX;

// Box from the lowest float up to the point p.
void boxBelow(const float* p, CRectangle* box) {
    for (int d = 0; d < DIM; ++d) {
        box->m_low[d] = kLowest;
        box->m_high[d] = p[d];
    }
}

// kSkip means either that the subtree is irrelevant or that onChild has already accounted for all
// of it from the child's own totals.
enum class Visit { kSkip, kDescend };

// Depth-first walk over a loaded instance tree from its root. onChild sees
// each index child (after making sure it is loaded) and says whether to
// descend; onLeafEntry sees each instance of a leaf that is reached.
template <class OnChild, class OnLeafEntry>
void walkTree(CRTree* tree, OnChild onChild, OnLeafEntry onLeafEntry) {
    // The root is never offered to onChild, so even a query box that covers the whole object opens
    // the root and judges its children one by one.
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
                // The stack is last in, first out, so the last accepted child is opened first.
                // Callbacks must not rely on instances arriving in sorted order, and
                // floating-point sums follow this visiting order.
                if (onChild(child) == Visit::kDescend) stack.push(child);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Regions

bool CGroup::isIntersected(CRectangle* a, CRectangle* b) {
    // Boxes overlap unless some dimension shows a gap wider than kEpsilon, so touching or nearly
    // touching boxes count. The subtraction is done in double because a float difference could
    // round away a gap of that size.
    for (int d = 0; d < DIM; ++d) {
        if (double(b->m_low[d]) - double(a->m_high[d]) > kEpsilon) return false;
        if (double(a->m_low[d]) - double(b->m_high[d]) > kEpsilon) return false;
    }
    return true;
}

// Exact comparison without the slack of isIntersected: a must be at or below b in every dimension,
// and equal points give true.
bool CGroup::pointDominated(float* a, float* b) {
    for (int d = 0; d < DIM; ++d)
        if (a[d] > b[d]) return false;
    return true;
}

// rinfo has no destructor, so a plain delete would leak its box and four records. Each region must
// own its five objects alone, since sharing one between regions would free it twice.
void CGroup::freeRInfoMemory(RInfo* r) {
    delete r->rec;
    delete r->ALow;
    delete r->BLow;
    delete r->AHigh;
    delete r->BHigh;
    delete r;
}

// Copies the values from the first record into the second instead of sharing the pointer, because
// each region frees its own records. The target becomes known, so getStats will not walk the trees
// for it again; copy both objects' records of a corner together, as getStats expects.
void CGroup::copyStats(statistics* A, statistics* B) {
    CHECK(A->known);
    B->prob = A->prob;
    B->num = A->num;
    B->known = true;
}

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

// ---------------------------------------------------------------------------
// Probability-mass queries

double CGroup::getProbabilityMass(float* p) {
    CRectangle below;
    boxBelow(p, &below);
    float sum = 0;
    walkTree(
        m_rtree,
        [&](CNode* child) {
            // A child wholly inside the box contributes its stored mass without being opened; only
            // children that straddle the border cost a descent.
            if (below.isContain(child->m_mbr)) {
                sum += child->m_p;
                return Visit::kSkip;
            }
            return isIntersected(child->m_mbr, &below) ? Visit::kDescend : Visit::kSkip;
        },
        [&](CEntry* e) {
            // As the box has no effective lower bound, this asks whether the instance lies at most
            // kEpsilon above p in each dimension. With a slack of 1e-7, an instance one float step
            // (about 6e-8) above 0.5 still counts for p = 0.5.
            if (isIntersected(e->m_mbr, &below)) sum += e->m_p;
        });
    return sum;
}

void CGroup::getDominanceInformation(float* p, statistics* st) {
    // The record must be fresh, because a record is filled only once; a repeated call would mean a
    // wasted walk or stale values.
    CHECK(!st->known);
    CHECK(st->prob == 0 && st->num==0);
    st->known = true;
    CRectangle below;
    boxBelow(p, &below);
    // Accumulated in float and in the same visiting order as getProbabilityMass, so both give the
    // same mass for the same point.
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
    // This is the raw mass; getStats turns it into a share afterwards, while the count stays as it
    // is.
    st->prob = sum;
    st->num = int(num);
}

// Testing for a positive total also keeps the division below from dividing by zero.
double CGroup::shareAt(const float* p, double mass) const {
    if (!m_unitMass || !(m_total > 0)) return mass;
    // The mass queries count every instance within the slack of p: all of
    // them, its whole mass, which counts as 1 whatever its float sum.
    bool whole = true;
    for (int d = 0; d < DIM; ++d)
        whole = whole && double(m_mbr->m_high[d]) - double(p[d]) <= kEpsilon;
    // Example: if the weights sum to 0.9999998, a point at or beyond the box's high corner gets
    // exactly 1.0, so rounding in two objects' totals cannot look like a difference in mass there.
    return whole ? 1.0 : mass / m_total;
}

// Fills in whichever corners are still unknown, with this object as A and g as B. The two corners
// are independent, so a region whose low records were copied needs walks for its high corner only.
// Both objects' records of one corner must be known or unknown together.
void CGroup::getStats(RInfo* r, CGroup* g) {
    if (!r->ALow->known) {
        CHECK(!r->BLow->known);
        getDominanceInformation(r->rec->m_low, r->ALow);
        g->getDominanceInformation(r->rec->m_low, r->BLow);
        // The conversion belongs inside this branch: known records already hold shares, and
        // converting them again would divide by the total twice.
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

// Lists the largest entries that cover the region's instances: a child wholly inside goes in as
// one entry. The result counts instances, not list elements: one contained child of 40 instances
// plus two single instances gives a list of 3 and a result of 42.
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

// Collects single instances that lie below the region's high corner but not below its low corner.
// Call it on the object whose counts are in BLow and BHigh, after getStats has filled them.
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
            // Everything in such a child is already counted at the low corner, so none of it can
            // qualify.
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
    // Holds because whatever is below the low corner is also below the high one: with 7 instances
    // below high and 3 below low, 4 must be listed. Both sides depend on the same slack in
    // isIntersected.
    CHECK(num == r->BHigh->num - r->BLow->num);
    return int(num);
}

// Takes the largest upper coordinate of the entries in each dimension and collapses the box to
// that point. Entries (1,5) and (3,2) give (3,5). The list must not be empty, since its front
// seeds the box.
void CGroup::getTheGridPoint(EntryList* objList, CRectangle* gP) {
    gP->clone(objList->front()->m_mbr);
    for (CEntry* e : *objList) gP->combine(e->m_mbr);
    for (int d = 0; d < DIM; ++d) gP->m_low[d] = gP->m_high[d];
}

// Descends even into children wholly inside, unlike getEntriesInRec, so the list holds single
// instances, which the sorted sweeps need.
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

// Uses the stored mass of contained children, so it is cheaper than getObjectsInRec but may differ
// from that sum in the last bits.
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

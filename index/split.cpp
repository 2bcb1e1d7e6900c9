// Overflow treatment of a node holding M entries that receives one more:
// which entries to take out for forced reinsertion, and how to split.
// Both work on the combined list: the node's M entries in slot order, then
// the entry being added (position M).

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "indexnode.h"
#include "keysort.h"
#include "leafnode.h"
#include "node.h"
#include "rtree.h"

int CNode::CSplitEntry::m_sortDim = 0;

// qsort comparators: each argument points to a pointer to a record. No
// secondary key, so equal bounds may come out in any order.
int CNode::CSplitEntry::compareLow(const void* a, const void* b) {
    const CSplitEntry* x = *static_cast<CSplitEntry* const*>(a);
    const CSplitEntry* y = *static_cast<CSplitEntry* const*>(b);
    float fx = x->m_mbr->m_low[m_sortDim], fy = y->m_mbr->m_low[m_sortDim];
    if (fx < fy) return -1;
    if (fx > fy) return 1;
    return 0;
}

int CNode::CSplitEntry::compareHigh(const void* a, const void* b) {
    const CSplitEntry* x = *static_cast<CSplitEntry* const*>(a);
    const CSplitEntry* y = *static_cast<CSplitEntry* const*>(b);
    float fx = x->m_mbr->m_high[m_sortDim], fy = y->m_mbr->m_high[m_sortDim];
    if (fx < fy) return -1;
    if (fx > fy) return 1;
    return 0;
}

int CNode::CReinsertEntry::compare(const void* a, const void* b) {
    const CReinsertEntry* x = *static_cast<CReinsertEntry* const*>(a);
    const CReinsertEntry* y = *static_cast<CReinsertEntry* const*>(b);
    if (x->m_dist < y->m_dist) return -1;
    if (x->m_dist > y->m_dist) return 1;
    return 0;
}

void CNode::chooseReinsertNode(CRectangle* newBox, std::vector<long>& reinsert,
                               std::vector<long>& keep) {
    const long M = m_rtree->m_nodeCapacity;
    // The factor is used as the float it is: 10 x 0.3f lies just above 3.
    const long p = long(std::ceil(double(M + 1) * double(m_rtree->m_reinsertFactor)));
    // Outside this range the node would be left empty or over-full.
    CHECK(p >= 1 && p <= M);

    // The node's centre without the new entry merged in.
    CRectangle centre;
    m_mbr->getCenter(&centre);

    static std::vector<CReinsertEntry> recordStore;
    static std::vector<CReinsertEntry*> orderStore;
    recordStore.resize(size_t(M + 1));
    orderStore.resize(size_t(M + 1));
    CReinsertEntry* records = recordStore.data();
    CReinsertEntry** order = orderStore.data();
    CRectangle entryCentre;
    for (long i = 0; i <= M; ++i) {
        CRectangle* box = i < M ? m_entries[i]->m_mbr : newBox;
        box->getCenter(&entryCentre);
        records[i].m_pos = i;
        records[i].m_dist = centre.getDist(&entryCentre);
        order[i] = &records[i];
    }
    sortLikeQsort(order, M + 1, [](const CReinsertEntry* r) { return r->m_dist; },
                  CReinsertEntry::compare);

    // Both lists run from the back of the ascending order: farthest first.
    for (long i = M; i > M - p; --i) reinsert.push_back(order[i]->m_pos);
    for (long i = M - p; i >= 0; --i) keep.push_back(order[i]->m_pos);
}

namespace {

// Grows box by r as if r had come before everything already in it: on equal
// bounds r's is taken, so each bound is that of the lowest-placed record
// holding it, as when growing forwards with strict comparisons (which tells
// -0 from +0 the same way).
inline void combineBefore(CRectangle* box, const CRectangle* r) {
    FOR_EACH_DIM(d) {
        box->m_low[d] = r->m_low[d] <= box->m_low[d] ? r->m_low[d] : box->m_low[d];
        box->m_high[d] = r->m_high[d] >= box->m_high[d] ? r->m_high[d] : box->m_high[d];
    }
}

// For every distribution k in [from, to] of a sorted array of n records, the
// unions of the two groups, records [0, k) and [k, n), each equal bit for
// bit to the union grown from the empty box in array order: the prefixes
// are that very sequence, the suffixes are grown backwards with
// combineBefore. With Margins, only their margins are kept.
void groupUnions(CNode::CSplitEntry** records, long n, long from, long to,
                 CRectangle* first, CRectangle* second) {
    CRectangle grown;
    for (long i = 0; i < to; ++i) {
        grown.combine(records[i]->m_mbr);
        if (i + 1 >= from) first[i + 1].clone(&grown);
    }
    grown.setEmpty();
    if (n <= to) second[n].clone(&grown);
    for (long i = n - 1; i >= from; --i) {
        combineBefore(&grown, records[i]->m_mbr);
        if (i <= to) second[i].clone(&grown);
    }
}

void groupMargins(CNode::CSplitEntry** records, long n, long from, long to,
                  double* first, double* second) {
    CRectangle grown;
    for (long i = 0; i < to; ++i) {
        grown.combine(records[i]->m_mbr);
        if (i + 1 >= from) first[i + 1] = grown.getPerimeter();
    }
    grown.setEmpty();
    if (n <= to) second[n] = grown.getPerimeter();
    for (long i = n - 1; i >= from; --i) {
        combineBefore(&grown, records[i]->m_mbr);
        if (i <= to) second[i] = grown.getPerimeter();
    }
}

// The keys of compareLow and compareHigh.
struct SplitKeyLow {
    float operator()(const CNode::CSplitEntry* r) const {
        return r->m_mbr->m_low[CNode::CSplitEntry::m_sortDim];
    }
};

struct SplitKeyHigh {
    float operator()(const CNode::CSplitEntry* r) const {
        return r->m_mbr->m_high[CNode::CSplitEntry::m_sortDim];
    }
};

}  // namespace

CNode* CNode::split(CEntry* newEntry) {
    const long M = m_rtree->m_nodeCapacity;
    const long m = long(double(M + 1) * double(m_rtree->m_splitFactor));
    // Outside this range a group could exceed M or there is no distribution.
    CHECK(m >= 1 && 2 * m <= M + 2);
    // Distributions k = m .. M + 2 - m put the first k sorted records into
    // the first group: M + 3 - 2m of them, the last leaving m - 1 behind.
    const long firstK = m, lastK = M + 2 - m;

    static std::vector<CSplitEntry> recordStore;
    static std::vector<CSplitEntry*> lowStore, highStore;
    static std::vector<CEntry*> combinedStore;
    static std::vector<CRectangle> firstStore, secondStore;
    static std::vector<double> firstMargins, secondMargins;
    const size_t slots = size_t(M + 2);
    recordStore.resize(slots);
    lowStore.resize(slots);
    highStore.resize(slots);
    combinedStore.resize(slots);
    firstStore.resize(slots);
    secondStore.resize(slots);
    firstMargins.resize(slots);
    secondMargins.resize(slots);
    CSplitEntry* records = recordStore.data();
    CSplitEntry** byLow = lowStore.data();
    CSplitEntry** byHigh = highStore.data();
    CEntry** combined = combinedStore.data();
    CRectangle* first = firstStore.data();
    CRectangle* second = secondStore.data();
    for (long i = 0; i <= M; ++i) {
        combined[i] = i < M ? m_entries[i] : newEntry;
        records[i].m_pos = i;
        records[i].m_mbr = combined[i]->m_mbr;
        byLow[i] = byHigh[i] = &records[i];
    }

    // With points only (instance trees), both bounds compare alike, so both
    // sorts give one order at every axis (with qsort too: same array, same
    // comparisons) and the high sums are the low sums.
    bool points = true;
    for (long i = 0; i <= M && points; ++i) {
        const CRectangle* r = records[i].m_mbr;
        for (int d = 0; d < DIM; ++d)
            if (!(r->m_low[d] == r->m_high[d])) points = false;
    }

    // Axis of the smallest margin sum; on equal values the lower axis stays.
    float bestValue = FLT_MAX;
    int bestAxis = 0;
    bool useHigh = true;
    for (int d = 0; d < DIM; ++d) {
        CSplitEntry::m_sortDim = d;
        sortLikeQsort(byLow, M + 1, SplitKeyLow(), CSplitEntry::compareLow);
        if (!points) sortLikeQsort(byHigh, M + 1, SplitKeyHigh(), CSplitEntry::compareHigh);
        float lowSum = 0, highSum = 0;
        double* m1 = firstMargins.data();
        double* m2 = secondMargins.data();
        groupMargins(byLow, M + 1, firstK, lastK, m1, m2);
        for (long k = firstK; k <= lastK; ++k) lowSum += m1[k] + m2[k];
        if (points) {
            highSum = lowSum;
        } else {
            groupMargins(byHigh, M + 1, firstK, lastK, m1, m2);
            for (long k = firstK; k <= lastK; ++k) highSum += m1[k] + m2[k];
        }
        float value = lowSum > highSum ? highSum : lowSum;
        if (value < bestValue) {
            bestValue = value;
            bestAxis = d;
            useHigh = highSum <= lowSum;
        }
    }

    CSplitEntry::m_sortDim = bestAxis;
    if (useHigh)
        sortLikeQsort(byLow, M + 1, SplitKeyHigh(), CSplitEntry::compareHigh);
    else
        sortLikeQsort(byLow, M + 1, SplitKeyLow(), CSplitEntry::compareLow);

    // Distribution of least overlap, then least area; the first one wins
    // ties. Should none qualify (boxes beyond the float range), the first.
    float minOverlap = FLT_MAX, minArea = FLT_MAX;
    long chosen = firstK;
    groupUnions(byLow, M + 1, firstK, lastK, first, second);
    for (long k = firstK; k <= lastK; ++k) {
        float overlap = float(first[k].getIntersectArea(&second[k]));
        float area = float(first[k].getArea() + second[k].getArea());
        if (overlap < minOverlap) {
            minOverlap = overlap;
            minArea = area;
            chosen = k;
        } else if (overlap == minOverlap && area < minArea) {
            minArea = area;
            chosen = k;
        }
    }
    // Only with m = 1: everything in the first group is no split at all.
    if (chosen == M + 1) chosen = (M + 1) / 2;

    CNode* sibling;
    if (m_level == 0)
        sibling = new CLeafNode(m_rtree);
    else
        sibling = new CIndexNode(m_level, m_rtree);

    for (long i = 0; i < chosen; ++i) m_entries[i] = combined[byLow[i]->m_pos];
    m_numEntries = chosen;
    recompute();
    for (long i = chosen; i <= M; ++i)
        sibling->m_entries[i - chosen] = combined[byLow[i]->m_pos];
    sibling->m_numEntries = M + 1 - chosen;
    sibling->recompute();
    return sibling;
}

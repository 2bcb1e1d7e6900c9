// Overflow treatment of a node holding M entries that receives one more:
// which entries to take out for forced reinsertion, and how to split.
// Both work on the combined list: the node's M entries in slot order, then
// the entry being added (position M).

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "check.h"
#include "indexnode.h"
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

    CReinsertEntry* records = new CReinsertEntry[M + 1];
    CReinsertEntry** order = new CReinsertEntry*[M + 1];
    CRectangle entryCentre;
    for (long i = 0; i <= M; ++i) {
        CRectangle* box = i < M ? m_entries[i]->m_mbr : newBox;
        box->getCenter(&entryCentre);
        records[i].m_pos = i;
        records[i].m_dist = centre.getDist(&entryCentre);
        order[i] = &records[i];
    }
    qsort(order, size_t(M + 1), sizeof(CReinsertEntry*), CReinsertEntry::compare);

    // Both lists run from the back of the ascending order: farthest first.
    for (long i = M; i > M - p; --i) reinsert.push_back(order[i]->m_pos);
    for (long i = M - p; i >= 0; --i) keep.push_back(order[i]->m_pos);

    delete[] order;
    delete[] records;
}

namespace {

// Union of the boxes of records [from, to) of a sorted array, built afresh.
void unionOf(CNode::CSplitEntry** records, long from, long to, CRectangle* out) {
    out->setEmpty();
    for (long i = from; i < to; ++i) out->combine(records[i]->m_mbr);
}

}  // namespace

CNode* CNode::split(CEntry* newEntry) {
    const long M = m_rtree->m_nodeCapacity;
    const long m = long(double(M + 1) * double(m_rtree->m_splitFactor));
    // Outside this range a group could exceed M or there is no distribution.
    CHECK(m >= 1 && 2 * m <= M + 2);
    // Distributions k = m .. M + 2 - m put the first k sorted records into
    // the first group: M + 3 - 2m of them, the last leaving m - 1 behind.
    const long firstK = m, lastK = M + 2 - m;

    CSplitEntry* records = new CSplitEntry[M + 1];
    CSplitEntry** byLow = new CSplitEntry*[M + 1];
    CSplitEntry** byHigh = new CSplitEntry*[M + 1];
    CEntry** combined = new CEntry*[M + 1];
    for (long i = 0; i <= M; ++i) {
        combined[i] = i < M ? m_entries[i] : newEntry;
        records[i].m_pos = i;
        records[i].m_mbr = combined[i]->m_mbr;
        byLow[i] = byHigh[i] = &records[i];
    }

    CRectangle first, second;

    // Axis of the smallest margin sum; on equal values the lower axis stays.
    float bestValue = FLT_MAX;
    int bestAxis = 0;
    bool useHigh = true;
    for (int d = 0; d < DIM; ++d) {
        CSplitEntry::m_sortDim = d;
        qsort(byLow, size_t(M + 1), sizeof(CSplitEntry*), CSplitEntry::compareLow);
        qsort(byHigh, size_t(M + 1), sizeof(CSplitEntry*), CSplitEntry::compareHigh);
        float lowSum = 0, highSum = 0;
        for (long k = firstK; k <= lastK; ++k) {
            unionOf(byLow, 0, k, &first);
            unionOf(byLow, k, M + 1, &second);
            lowSum += first.getPerimeter() + second.getPerimeter();
            unionOf(byHigh, 0, k, &first);
            unionOf(byHigh, k, M + 1, &second);
            highSum += first.getPerimeter() + second.getPerimeter();
        }
        float value = lowSum > highSum ? highSum : lowSum;
        if (value < bestValue) {
            bestValue = value;
            bestAxis = d;
            useHigh = highSum <= lowSum;
        }
    }

    CSplitEntry::m_sortDim = bestAxis;
    qsort(byLow, size_t(M + 1), sizeof(CSplitEntry*),
          useHigh ? CSplitEntry::compareHigh : CSplitEntry::compareLow);

    // Distribution of least overlap, then least area; the first one wins
    // ties. Should none qualify (boxes beyond the float range), the first.
    float minOverlap = FLT_MAX, minArea = FLT_MAX;
    long chosen = firstK;
    for (long k = firstK; k <= lastK; ++k) {
        unionOf(byLow, 0, k, &first);
        unionOf(byLow, k, M + 1, &second);
        float overlap = float(first.getIntersectArea(&second));
        float area = float(first.getArea() + second.getArea());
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

    delete[] combined;
    delete[] byHigh;
    delete[] byLow;
    delete[] records;
    return sibling;
}

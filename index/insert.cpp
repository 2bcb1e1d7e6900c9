// R*-tree insertion into a tree held wholly in memory: least enlargement on
// the way down, least overlap enlargement just above the leaves, forced
// reinsertion on the first overflow of a level during one insertion and a
// split otherwise. Every node on the path is recomputed from its entries,
// so each insertion costs the path's nodes and nothing more.

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "check.h"
#include "indexnode.h"
#include "keysort.h"
#include "leafnode.h"
#include "node.h"
#include "rtree.h"

#if defined(__GNUC__)
#define PREFETCH(p) __builtin_prefetch(p)
#else
#define PREFETCH(p) ((void)(p))
#endif

namespace {

// Takes every node off the path, the parent first, and recomputes it.
void recomputePath(CStack<CNode*>& path) {
    while (!path.isEmpty()) path.pop()->recompute();
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What recompute() would make of box, a node's box (the union of its
// entries' boxes, grown over them in order), after one of its entries, child,
// grew: the union can only take a bound of child's that lies beyond its own.
// False when child's bound equals the node's in value but not in bits (-0
// and +0): which entry holds it first then decides, and the caller
// recomputes.
bool growWithChild(CRectangle* box, const CRectangle* child) {
    float low[DIM], high[DIM];
    FOR_EACH_DIM(d) {
        float c = child->m_low[d], b = box->m_low[d];
        if (c == b && !sameBits(c, b)) return false;
        low[d] = c < b ? c : b;
        c = child->m_high[d];
        b = box->m_high[d];
        if (c == b && !sameBits(c, b)) return false;
        high[d] = c > b ? c : b;
    }
    box->clone(low, high);
    return true;
}

// Set by adjustTree for the insertData it calls: the node then changed by
// more than the entry it takes (it was recomputed after its child split).
bool g_recomputedBefore = false;

// The path above a node that has just taken entry into a free slot, the
// node having changed by nothing else since its ancestors were last made
// up from their entries (true of every descent from the root). Each
// ancestor's box grows as its child on the path did, its count by the
// entry's; when the weights on the path kept their bits, so do the sums of
// weight above, and nothing else needs recomputing. Otherwise as
// recomputePath.
void growPath(CStack<CNode*>& path, CNode* node, const CEntry* entry, bool sameWeight) {
    CNode* child = node;
    while (!path.isEmpty()) {
        CNode* parent = path.pop();
        if (sameWeight && growWithChild(parent->m_mbr, child->m_mbr))
            parent->m_num += entry->m_num;
        else
            parent->recompute();
        child = parent;
    }
}

}  // namespace

void CRTree::insertData(long id, CRectangle* box, float weight) {
    // Stored negated in an int32 word: 0 or less would read as a node.
    CHECK(id > 0 && id <= INT_MAX);
    CHECK(m_root != NULL);  // initRoot comes first
    // One flag per level for the whole insertion, covering the levels that
    // root splits add on the way (the root level stays below MAX_LEVELS).
    bool overflow[MAX_LEVELS] = {};
    CStack<CNode*> path;
    CNode* leaf = m_root->chooseSubtree(box, 0, path);
    CEntry* entry = new CEntry();
    entry->m_id = -id;
    entry->m_mbr = box;
    entry->m_num = 1;
    entry->m_p = weight;
    leaf->insertData(entry, path, overflow);
}

void CRTree::insertData(long id, float* point, float weight) {
    insertData(id, new CRectangle(point), weight);
}

void CRTree::insertData(long id, float* low, float* high, float weight) {
    insertData(id, new CRectangle(low, high), weight);
}

void CRTree::insertData(CEntry* entry, long level, bool* overflow) {
    // A fresh descent: the tree as the earlier steps left it.
    CStack<CNode*> path;
    CNode* node = m_root->chooseSubtree(entry->m_mbr, level, path);
    node->insertData(entry, path, overflow);
}

CNode* CIndexNode::chooseSubtree(CRectangle* box, long level,
                                 CStack<CNode*>& path) {
    CNode* node = this;
    while (node->m_level > level) {
        CIndexNode* index = static_cast<CIndexNode*>(node);
        path.push(index);
        if (index->m_level == 1)
            node = index->findLeastOverlap(box);
        else
            node = index->findLeastEnlargement(box);
    }
    return node;
}

CNode* CLeafNode::chooseSubtree(CRectangle*, long, CStack<CNode*>&) {
    return this;
}

CNode* CIndexNode::findLeastEnlargement(CRectangle* box) {
    for (long i = 0; i < m_numEntries; ++i) PREFETCH(m_entries[i]);
    for (long i = 0; i < m_numEntries; ++i) PREFETCH(m_entries[i]->m_mbr);
    CRectangle enlarged;
    double minEnlargement = DBL_MAX, chosenArea = 0;
    long chosen = 0;
    for (long i = 0; i < m_numEntries; ++i) {
        CRectangle* child = m_entries[i]->m_mbr;
        enlarged.combine(child, box);
        double area = child->getArea();
        double enlargement = enlarged.getArea() - area;
        if (enlargement < minEnlargement) {
            minEnlargement = enlargement;
            chosenArea = area;
            chosen = i;
        } else if (enlargement == minEnlargement && area < chosenArea) {
            chosenArea = area;
            chosen = i;
        }
    }
    return static_cast<CNode*>(m_entries[chosen]);
}

int CIndexNode::COverlapEntry::compare(const void* a, const void* b) {
    const COverlapEntry* x = *static_cast<COverlapEntry* const*>(a);
    const COverlapEntry* y = *static_cast<COverlapEntry* const*>(b);
    if (x->m_enlargement < y->m_enlargement) return -1;
    if (x->m_enlargement > y->m_enlargement) return 1;
    return 0;
}

namespace {

// A child's box, copied next to its siblings for the cost loop.
struct ChildBox {
    float low[DIM];
    float high[DIM];
};

// Whether every bound is finite and no box is inverted. Then each cost term
// is 0 or more (the enlarged box contains the child's box, so it meets every
// sibling in at least as much, and rounding keeps that order) or NaN, and a
// partial cost above the best can only end above it or NaN.
bool costsGrow(const ChildBox* kids, long n, const CRectangle* box) {
    for (int d = 0; d < DIM; ++d)
        if (!(box->m_low[d] >= -FLT_MAX && box->m_low[d] <= box->m_high[d] &&
              box->m_high[d] <= FLT_MAX))
            return false;
    for (long k = 0; k < n; ++k)
        for (int d = 0; d < DIM; ++d)
            if (!(kids[k].low[d] >= -FLT_MAX && kids[k].low[d] <= kids[k].high[d] &&
                  kids[k].high[d] <= FLT_MAX))
                return false;
    return true;
}

}  // namespace

CNode* CIndexNode::findLeastOverlap(CRectangle* box) {
    const long n = m_numEntries;
    // Reused between calls: this runs once per descent, never nested.
    static std::vector<COverlapEntry> recordStore;
    static std::vector<COverlapEntry*> candidateStore;
    static std::vector<ChildBox> kidStore;
    if (recordStore.size() < size_t(n)) recordStore.resize(size_t(n));
    COverlapEntry* records = recordStore.data();
    // The children and their boxes lie all over the heap: ask for all of
    // them before the first is needed, so that the misses overlap.
    for (long i = 0; i < n; ++i) PREFETCH(m_entries[i]);
    for (long i = 0; i < n; ++i) PREFETCH(m_entries[i]->m_mbr);
    for (long i = 0; i < n; ++i) {
        COverlapEntry& r = records[i];
        r.m_pos = i;
        r.m_mbr = m_entries[i]->m_mbr;
        r.m_enlarged.combine(r.m_mbr, box);
        r.m_area = float(r.m_mbr->getArea());
        r.m_enlargedArea = float(r.m_enlarged.getArea());
        r.m_enlargement = r.m_enlargedArea - r.m_area;
    }

    // Least enlargement, smaller area on ties.
    float minEnlargement = FLT_MAX, minArea = FLT_MAX;
    long chosen = 0;
    for (long i = 0; i < n; ++i) {
        const COverlapEntry& r = records[i];
        if (r.m_enlargement < minEnlargement ||
            (r.m_enlargement == minEnlargement && r.m_area < minArea)) {
            minEnlargement = r.m_enlargement;
            minArea = r.m_area;
            chosen = i;
        }
    }

    if (records[chosen].m_enlargement > 0) {
        // Overlap is costed for the candidates only, each against all
        // children: with many children, the least enlarged ones.
        candidateStore.resize(size_t(n));
        COverlapEntry** candidates = candidateStore.data();
        for (long i = 0; i < n; ++i) candidates[i] = &records[i];
        long count = n;
        if (double(n) > double(m_rtree->m_nearMinimumOverlapFactor)) {
            count = long(m_rtree->m_nearMinimumOverlapFactor);
            // Only the first count candidates are costed.
            sortPrefixLikeQsort(candidates, n, count,
                                [](const COverlapEntry* r) { return r->m_enlargement; },
                                COverlapEntry::compare);
        }
        kidStore.resize(size_t(n));
        ChildBox* kids = kidStore.data();
        for (long k = 0; k < n; ++k) {
            const CRectangle* b = m_entries[k]->m_mbr;
            FOR_EACH_DIM(d) {
                kids[k].low[d] = b->m_low[d];
                kids[k].high[d] = b->m_high[d];
            }
        }
        const bool prune = costsGrow(kids, n, box);
        float bestCost = FLT_MAX;
        for (long c = 0; c < count; ++c) {
            const COverlapEntry& r = *candidates[c];
            const float* grownLow = r.m_enlarged.m_low;
            const float* grownHigh = r.m_enlarged.m_high;
            const float* ownLow = kids[r.m_pos].low;
            const float* ownHigh = kids[r.m_pos].high;
            float cost = 0;
            for (long k = 0; k < n; ++k) {
                if (k == r.m_pos) continue;
                float grown = float(CRectangle::intersectArea(grownLow, grownHigh,
                                                              kids[k].low, kids[k].high));
                if (grown == 0) continue;
                cost += grown - float(CRectangle::intersectArea(ownLow, ownHigh,
                                                                kids[k].low, kids[k].high));
                // It cannot win any more (see costsGrow).
                if (prune && cost > bestCost) break;
            }
            const COverlapEntry& best = records[chosen];
            if (cost < bestCost ||
                (cost == bestCost &&
                 (r.m_enlargement < best.m_enlargement ||
                  (r.m_enlargement == best.m_enlargement && r.m_area < best.m_area)))) {
                bestCost = cost;
                chosen = r.m_pos;
            }
        }
    }

    return static_cast<CNode*>(m_entries[chosen]);
}

void CNode::insertData(CEntry* entry, CStack<CNode*>& path, bool* overflow) {
    const long M = m_rtree->m_nodeCapacity;
    const bool recomputedBefore = g_recomputedBefore;
    g_recomputedBefore = false;
    if (m_numEntries < M) {
        m_entries[m_numEntries++] = entry;
        m_mbr->combine(entry->m_mbr);
        m_num += entry->m_num;
        float oldWeight = m_p;
        m_p += entry->m_p;
        if (recomputedBefore)
            recomputePath(path);
        else
            growPath(path, this, entry, sameBits(oldWeight, m_p));
        return;
    }

    if (path.isEmpty() || overflow[m_level]) {
        CNode* sibling = split(entry);
        if (!path.isEmpty()) {
            CNode* parent = path.pop();
            parent->adjustTree(this, sibling, path, overflow);
        } else {
            CHECK(m_level + 1 < CRTree::MAX_LEVELS);
            CIndexNode* root = new CIndexNode(m_level + 1, m_rtree);
            root->insertEntry(this);
            root->insertEntry(sibling);
            m_rtree->m_root = root;
        }
        return;
    }

    // First overflow of this level during the insertion: reinsert.
    const long level = m_level;
    overflow[level] = true;
    std::vector<long> reinsert, keep;
    chooseReinsertNode(entry->m_mbr, reinsert, keep);
    std::vector<CEntry*> combined(m_entries, m_entries + M);
    combined.push_back(entry);
    for (size_t i = 0; i < keep.size(); ++i) m_entries[i] = combined[size_t(keep[i])];
    m_numEntries = long(keep.size());
    recompute();
    recomputePath(path);
    for (size_t i = 0; i < reinsert.size(); ++i)
        m_rtree->insertData(combined[size_t(reinsert[i])], level, overflow);
}

void CNode::adjustTree(CNode*, CNode* sibling, CStack<CNode*>& path,
                       bool* overflow) {
    recompute();
    g_recomputedBefore = true;
    insertData(sibling, path, overflow);
}

void CNode::adjustTree(CNode*, CRectangle* box, CStack<CNode*>& path,
                       CEntry* entry, bool recount) {
    while (!path.isEmpty()) {
        CNode* node = path.pop();
        box->clone(node->m_mbr);
        if (recount) {
            node->recompute();
        } else {
            node->m_mbr->setEmpty();
            for (long i = 0; i < node->m_numEntries; ++i)
                node->m_mbr->combine(node->m_entries[i]->m_mbr);
            node->m_num += entry->m_num;
            node->m_p += entry->m_p;
        }
    }
}

void CNode::insertEntry(CEntry* entry) {
    m_entries[m_numEntries++] = entry;
    m_mbr->combine(entry->m_mbr);
    m_num += entry->m_num;
    m_p += entry->m_p;
}

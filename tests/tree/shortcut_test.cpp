// The fast paths of split, reinsertion choice and least-overlap choice give
// what the plain algorithms give: each is compared with a straightforward
// version (qsort, unions built afresh, every cost summed in full) on random
// nodes whose coordinates repeat a lot, with -0 beside +0.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "keysort.h"
#include "tree_fixture.h"

namespace {

struct Keyed {
    float key;
    int id;
};

// The arguments point at array slots that hold pointers, hence the double indirection. -0 and +0
// compare equal, and so does NaN with anything, because both tests are false.
int compareKeyed(const void* a, const void* b) {
    const Keyed* x = *static_cast<Keyed* const*>(a);
    const Keyed* y = *static_cast<Keyed* const*>(b);
    if (x->key < y->key) return -1;
    if (x->key > y->key) return 1;
    return 0;
}

// A coordinate from a small pool (many ties), -0 among them.
float pooled(std::mt19937& rng, int pool) {
    // A pool of 4 yields 0, 0.5, 1 and 1.5, with a random sign on the zero; a pool of 1 yields
    // nothing but zeros.
    int k = int(rng() % unsigned(pool));
    if (k == 0) return (rng() & 1) ? 0.0f : -0.0f;
    return float(k) * 0.5f;
}

// A random box; now and then a point or an inverted box.
CRectangle* randomBox(std::mt19937& rng, int pool, bool inverted) {
    float low[DIM], high[DIM];
    for (int d = 0; d < DIM; ++d) {
        float a = pooled(rng, pool), b = pooled(rng, pool);
        if (rng() % 8 == 0) b = a;
        // When a and b compare equal, low takes b and high takes a, so a box can have -0 on one
        // side and +0 on the other.
        low[d] = a < b ? a : b;
        high[d] = a < b ? b : a;
        // The swap puts low above high. The test of inverted comes first, so callers that pass
        // false use up no random number here.
        if (inverted && rng() % 4 == 0) std::swap(low[d], high[d]);
    }
    return new CRectangle(low, high);
}

// The split as first written: qsort, every union grown afresh.
struct PlainSplit {
    // Position M is the added box, the others are the node's entries in order. The first group
    // stays in the node and the second goes to the sibling.
    std::vector<long> first, second;  // positions of the combined list
    int axis;
};

// qsort passes no context to its comparison function, so axis and boxes travel in globals. Both
// must be set before a sort that uses byLow or byHigh.
int g_axis;
CRectangle** g_boxes;
int byLow(const void* a, const void* b) {
    float x = g_boxes[*static_cast<const long*>(a)]->m_low[g_axis];
    float y = g_boxes[*static_cast<const long*>(b)]->m_low[g_axis];
    return x < y ? -1 : (x > y ? 1 : 0);
}
int byHigh(const void* a, const void* b) {
    float x = g_boxes[*static_cast<const long*>(a)]->m_high[g_axis];
    float y = g_boxes[*static_cast<const long*>(b)]->m_high[g_axis];
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Covers the half-open range from..to of the order. Emptying out first lets the caller reuse one
// rectangle for all unions.
void unionOf(CRectangle** boxes, const std::vector<long>& order, long from, long to,
             CRectangle* out) {
    out->setEmpty();
    for (long i = from; i < to; ++i) out->combine(boxes[order[size_t(i)]]);
}

// qsort of positions through a pointer array, as the library sorts records.
int (*g_compare)(const void*, const void*);
int comparePointed(const void* a, const void* b) {
    return g_compare(*static_cast<long* const*>(a), *static_cast<long* const*>(b));
}

// Where qsort puts equal keys can depend on the element size and the input order, so pointers are
// sorted, not the numbers. They point into a copy because order is overwritten while they are
// still being read.
void sortPositions(std::vector<long>& order, int (*compare)(const void*, const void*)) {
    std::vector<long> copy(order);
    std::vector<long*> ptrs;
    for (long& v : copy) ptrs.push_back(&v);
    g_compare = compare;
    std::qsort(ptrs.data(), ptrs.size(), sizeof(long*), comparePointed);
    for (size_t i = 0; i < ptrs.size(); ++i) order[i] = *ptrs[i];
}

PlainSplit plainSplit(CRectangle** boxes, long M) {
    g_boxes = boxes;
    // With M = 8, 9 * 0.4 = 3.6 is cut to 3 and k runs from 3 to 7. 0.4f widened to double lies
    // slightly above 0.4, so M = 9 gives 4 and not 3.
    const long m = long(double(M + 1) * double(0.4f));
    const long firstK = m, lastK = M + 2 - m;
    std::vector<long> low, high;
    for (long i = 0; i <= M; ++i) low.push_back(i), high.push_back(i);
    CRectangle a, b;
    float bestValue = FLT_MAX;
    int bestAxis = 0;
    bool useHigh = true;
    for (int d = 0; d < DIM; ++d) {
        g_axis = d;
        // Both lists go into the next axis in the order the previous one left them. Starting
        // afresh from 0..M could place equal keys differently and change the groups.
        sortPositions(low, byLow);
        sortPositions(high, byHigh);
        float lowSum = 0, highSum = 0;
        for (long k = firstK; k <= lastK; ++k) {
            unionOf(boxes, low, 0, k, &a);
            unionOf(boxes, low, k, M + 1, &b);
            lowSum += a.getPerimeter() + b.getPerimeter();
            unionOf(boxes, high, 0, k, &a);
            unionOf(boxes, high, k, M + 1, &b);
            highSum += a.getPerimeter() + b.getPerimeter();
        }
        float value = lowSum > highSum ? highSum : lowSum;
        // The strict comparison lets the earlier axis win a tie between axes. Within one axis,
        // equal sums choose the high order.
        if (value < bestValue) {
            bestValue = value;
            bestAxis = d;
            useHigh = highSum <= lowSum;
        }
    }
    g_axis = bestAxis;
    // The final sort starts from the low list as the last axis left it, even when it sorts by
    // high. That start order decides how ties fall, so it is part of the expected result.
    sortPositions(low, useHigh ? byHigh : byLow);
    float minOverlap = FLT_MAX, minArea = FLT_MAX;
    long chosen = firstK;
    for (long k = firstK; k <= lastK; ++k) {
        unionOf(boxes, low, 0, k, &a);
        unionOf(boxes, low, k, M + 1, &b);
        // Overlap and area are narrowed to float before they are compared, which can turn nearly
        // equal doubles into ties. On equal overlap the smaller area wins, and on a full tie the
        // smallest k stays.
        float overlap = float(a.getIntersectArea(&b));
        float area = float(a.getArea() + b.getArea());
        if (overlap < minOverlap) {
            minOverlap = overlap;
            minArea = area;
            chosen = k;
        } else if (overlap == minOverlap && area < minArea) {
            minArea = area;
            chosen = k;
        }
    }
    // A cut at M + 1 would leave the second group empty, so it is replaced by the middle. This can
    // arise only when m is 1, which takes a capacity of 2 or 3.
    if (chosen == M + 1) chosen = (M + 1) / 2;
    PlainSplit r;
    r.first.assign(low.begin(), low.begin() + chosen);
    r.second.assign(low.begin() + chosen, low.end());
    r.axis = bestAxis;
    return r;
}

// The least-overlap choice as first written: every candidate costed in full.
long plainLeastOverlap(CRectangle** kids, long n, const CRectangle* box) {
    struct Rec {
        long pos;
        float enlargement, area;
        CRectangle grown;
    };
    std::vector<Rec> recs(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
        recs[size_t(i)].pos = i;
        recs[size_t(i)].grown.combine(kids[i], box);
        recs[size_t(i)].area = float(kids[i]->getArea());
        recs[size_t(i)].enlargement = float(recs[size_t(i)].grown.getArea()) - recs[size_t(i)].area;
    }
    float minE = FLT_MAX, minA = FLT_MAX;
    long chosen = 0;
    for (long i = 0; i < n; ++i)
        if (recs[size_t(i)].enlargement < minE ||
            (recs[size_t(i)].enlargement == minE && recs[size_t(i)].area < minA)) {
            minE = recs[size_t(i)].enlargement;
            minA = recs[size_t(i)].area;
            chosen = i;
        }
    // A child that need not grow is returned without any overlap cost. The negated test also takes
    // this exit when the enlargement is NaN.
    if (!(recs[size_t(chosen)].enlargement > 0)) return chosen;
    // Only pointers are sorted. recs keeps the children's order, so recs[chosen] stays valid
    // whatever happens to the candidates.
    std::vector<Rec*> cand;
    for (Rec& r : recs) cand.push_back(&r);
    long count = n;
    // Up to 32 children are costed in their own order. Beyond that they are sorted by enlargement
    // and the first 32 are kept, so ties at the boundary depend on qsort's order.
    if (n > 32) {
        std::qsort(cand.data(), cand.size(), sizeof(Rec*), [](const void* a, const void* b) {
            const Rec* x = *static_cast<Rec* const*>(a);
            const Rec* y = *static_cast<Rec* const*>(b);
            return x->enlargement < y->enlargement ? -1 : (x->enlargement > y->enlargement ? 1 : 0);
        });
        count = 32;
    }
    float best = FLT_MAX;
    for (long c = 0; c < count; ++c) {
        const Rec& r = *cand[size_t(c)];
        float cost = 0;
        for (long k = 0; k < n; ++k) {
            if (k == r.pos) continue;
            float grown = float(r.grown.getIntersectArea(kids[k]));
            if (grown == 0) continue;
            // The cost is the growth in overlap with the other children: if the overlap with one
            // of them goes from 4 to 6, it adds 2.
            cost += grown - float(kids[r.pos]->getIntersectArea(kids[k]));
        }
        // chosen starts as the least enlarged child, but the first candidate with a finite cost
        // below FLT_MAX replaces it. After that, equal costs are settled by enlargement, then by
        // area, then by the earlier candidate. A NaN cost fails both comparisons and cannot win.
        const Rec& b = recs[size_t(chosen)];
        if (cost < best || (cost == best && (r.enlargement < b.enlargement ||
                                              (r.enlargement == b.enlargement && r.area < b.area)))) {
            best = cost;
            chosen = r.pos;
        }
    }
    return chosen;
}

}  // namespace

TEST(Shortcuts, KeySortMatchesQsort) {
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        long n = 1 + long(rng() % 90);
        int pool = 1 + int(rng() % 200);
        std::vector<Keyed> recs(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
            recs[size_t(i)].key = pooled(rng, pool);
            recs[size_t(i)].id = int(i);
        }
        // About one round in fifty has a NaN key, for which the comparison is not a consistent
        // order. The result must still be the one qsort gives.
        if (rng() % 50 == 0) recs[size_t(rng() % unsigned(n))].key = NAN;
        std::vector<Keyed*> a, b;
        for (Keyed& r : recs) a.push_back(&r), b.push_back(&r);
        std::shuffle(a.begin(), a.end(), rng);
        // Both sorts must start from the same permutation. The arrays hold pointers, so the
        // comparison below also tells records with equal keys apart.
        b = a;
        std::qsort(a.data(), a.size(), sizeof(Keyed*), compareKeyed);
        sortLikeQsort(b.data(), n, [](const Keyed* r) { return r->key; }, compareKeyed);
        ASSERT_EQ(a, b) << "round " << round;

        // Only the first count places, as the least-overlap choice asks.
        std::vector<Keyed*> c(b);
        std::shuffle(c.begin(), c.end(), rng);
        std::vector<Keyed*> d(c);
        std::qsort(c.data(), c.size(), sizeof(Keyed*), compareKeyed);
        long count = 1 + long(rng() % unsigned(n));
        sortPrefixLikeQsort(d.data(), n, count, [](const Keyed* r) { return r->key; },
                            compareKeyed);
        // The places after count are not compared, as the prefix sort need not order them.
        ASSERT_TRUE(std::equal(c.begin(), c.begin() + count, d.begin())) << "round " << round;
    }
}

TEST(Shortcuts, SplitMatchesPlainSplit) {
    std::mt19937 rng(11);
    const long capacities[] = {8, 9, 20, 63};
    for (int round = 0; round < 1500; ++round) {
        long M = capacities[rng() % 4];
        int pool = 1 + int(rng() % 12);
        bool points = round % 3 == 0;  // as in instance trees
        auto make = [&]() {
            CRectangle* b = randomBox(rng, pool, false);
            // Using the low corner for both bounds turns the box into a point.
            if (points) b->clone(b->m_low, b->m_low);
            return b;
        };
        TestTree t(0, M);
        std::vector<CRectangle*> boxes;
        for (long i = 0; i < M; ++i) boxes.push_back(make());
        CLeafNode* node = leafOf(t.tree.get(), 1, boxes);
        CRectangle* added = make();
        std::vector<CRectangle*> all(boxes);
        all.push_back(added);
        // The expected groups are worked out before split rearranges the node's entries.
        PlainSplit want = plainSplit(all.data(), M);

        // The added entry gets identifier M + 1, so identifier minus 1 is the position in all for
        // every entry, the new one included.
        CNode* sibling = node->split(dataEntry(M + 1, added));
        std::vector<long> first, second;
        for (long id : idsOf(node)) first.push_back(id - 1);
        for (long id : idsOf(sibling)) second.push_back(id - 1);
        ASSERT_EQ(first, want.first) << "round " << round;
        ASSERT_EQ(second, want.second) << "round " << round;
        // Different axes can produce the same groups, so the chosen axis, which split leaves in
        // this static member, is checked separately.
        ASSERT_EQ(CNode::CSplitEntry::m_sortDim, want.axis);
        delete sibling;
        delete node;
    }
}

TEST(Shortcuts, ReinsertChoiceMatchesQsort) {
    std::mt19937 rng(13);
    for (int round = 0; round < 1000; ++round) {
        long M = (rng() & 1) ? 8 : 63;
        int pool = 1 + int(rng() % 10);
        TestTree t(0, M);
        std::vector<CRectangle*> boxes;
        for (long i = 0; i < M; ++i) boxes.push_back(randomBox(rng, pool, false));
        CLeafNode* node = leafOf(t.tree.get(), 1, boxes);
        std::unique_ptr<CRectangle> addedBox(randomBox(rng, pool, false));
        CRectangle& added = *addedBox;
        std::vector<long> reinsert, keep;
        node->chooseReinsertNode(&added, reinsert, keep);

        CRectangle centre, c;
        node->m_mbr->getCenter(&centre);
        std::vector<CNode::CReinsertEntry> recs(static_cast<size_t>(M + 1));
        // The pointers refer to elements of recs, which therefore gets its full size up front and
        // must not grow.
        std::vector<CNode::CReinsertEntry*> order;
        for (long i = 0; i <= M; ++i) {
            (i < M ? boxes[size_t(i)] : &added)->getCenter(&c);
            recs[size_t(i)].m_pos = i;
            recs[size_t(i)].m_dist = centre.getDist(&c);
            order.push_back(&recs[size_t(i)]);
        }
        std::qsort(order.data(), order.size(), sizeof(order[0]), CNode::CReinsertEntry::compare);
        // M = 8 gives ceil(2.7) = 3 entries to reinsert out of 9, and M = 63 gives ceil(19.2) = 20
        // out of 64.
        const long p = long(std::ceil(double(M + 1) * double(0.3f)));
        std::vector<long> wantReinsert, wantKeep;
        // The sorted array is read from its far end: for M = 8, places 8, 7 and 6 are reinserted
        // and 5 down to 0 are kept. The order inside both lists is part of the check.
        for (long i = M; i > M - p; --i) wantReinsert.push_back(order[size_t(i)]->m_pos);
        for (long i = M - p; i >= 0; --i) wantKeep.push_back(order[size_t(i)]->m_pos);
        ASSERT_EQ(reinsert, wantReinsert) << "round " << round;
        ASSERT_EQ(keep, wantKeep) << "round " << round;
        delete node;
    }
}

TEST(Shortcuts, LeastOverlapMatchesFullCosts) {
    std::mt19937 rng(17);
    for (int round = 0; round < 3000; ++round) {
        // Sizes from 1 to 63 fall on both sides of the 32-candidate limit.
        long n = 1 + long(rng() % 63);
        int pool = 2 + int(rng() % 16);
        bool odd = rng() % 10 == 0;  // inverted boxes, as a start box can be
        TestTree t(0, 63);
        CIndexNode* node = new CIndexNode(1, t.tree.get());
        std::vector<CRectangle*> kids;
        for (long i = 0; i < n; ++i) {
            CLeafNode* leaf = new CLeafNode(t.tree.get());
            // The leaf stays empty and its box is replaced outright, so boxes that no set of
            // entries would produce, inverted or NaN, can be tried too.
            delete leaf->m_mbr;
            leaf->m_mbr = randomBox(rng, pool, odd);
            if (odd && rng() % 20 == 0) leaf->m_mbr->m_high[0] = NAN;
            kids.push_back(leaf->m_mbr);
            // The slot is filled directly and node's own box is not updated. n stays within the
            // capacity of 63, so the array has room.
            node->m_entries[node->m_numEntries++] = leaf;
        }
        CRectangle* box = randomBox(rng, pool, odd);
        long want = plainLeastOverlap(kids.data(), n, box);
        CNode* got = node->findLeastOverlap(box);
        ASSERT_EQ(got, node->m_entries[want]) << "round " << round;
        delete box;
        t.setRoot(node);
    }
}

namespace {

// Unlike ==, comparing bytes tells -0 from +0 and accepts a NaN with the same bits.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every node's box, count and weight equal, bit for bit, what recomputing
// it from its entries gives.
void expectMadeUp(CNode* node) {
    CRectangle box;
    long num = 0;
    // The sum starts at +0, so a node whose weights are all -0 must hold +0. Adding in entry order
    // matters as well, since float sums can depend on it.
    float p = 0;
    for (long i = 0; i < node->m_numEntries; ++i) {
        CEntry* e = node->getEntry(i);
        box.combine(e->m_mbr);
        num += e->m_num;
        p += e->m_p;
        // A fatal failure in the recursion ends only that call. The caller's
        // ASSERT_NO_FATAL_FAILURE is what stops the test.
        if (!node->isLeaf()) expectMadeUp(static_cast<CNode*>(e));
    }
    for (int d = 0; d < DIM; ++d) {
        ASSERT_TRUE(sameBits(box.m_low[d], node->m_mbr->m_low[d]));
        ASSERT_TRUE(sameBits(box.m_high[d], node->m_mbr->m_high[d]));
    }
    ASSERT_EQ(num, node->m_num);
    ASSERT_TRUE(sameBits(p, node->m_p));
}

}  // namespace

// Ancestors grown with their child instead of recomputed stay exact,
// -0 and +0 bounds and weights included.
TEST(Shortcuts, GrownPathsEqualRecomputedOnes) {
    std::mt19937 rng(19);
    for (int round = 0; round < 24; ++round) {
        long M = (round % 3 == 0) ? 8 : (round % 3 == 1 ? 12 : 40);
        int pool = 2 + int(rng() % 9);
        // Capacities repeat every 3 rounds and weight kinds every 4, so 24 rounds meet each
        // pairing twice.
        int weights = round % 4;  // 0: +0 only, 1: +0 and -0, else positive
        TestTree t(0, M);
        for (long id = 1; id <= 250; ++id) {
            float w = weights == 0 ? 0.0f
                      : weights == 1 ? ((rng() & 1) ? 0.0f : -0.0f)
                                     : float(1 + rng() % 4) * 0.125f;
            t->insertData(id, randomBox(rng, pool, false), w);
            // Checking after every insertion ties a mismatch to the identifier that caused it,
            // before later insertions can cover it up.
            ASSERT_NO_FATAL_FAILURE(expectMadeUp(t.root())) << "round " << round << " id " << id;
        }
    }
}

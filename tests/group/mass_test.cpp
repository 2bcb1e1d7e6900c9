// Probability-mass queries on an object's instance tree.
#include <random>

#include <gtest/gtest.h>

#include "object_dir.h"

namespace {

// Returns p so that a call can fill the point and pass it on in one expression.
float* fill(float* p, float v) {
    for (int d = 0; d < DIM; ++d) p[d] = v;
    return p;
}

// Builds a region with the same bounds in every dimension. The caller owns it and releases it with
// freeRInfoMemory.
RInfo* regionOf(float low, float high) {
    RInfo* r = new RInfo();
    for (int d = 0; d < DIM; ++d) {
        r->rec->m_low[d] = low;
        r->rec->m_high[d] = high;
    }
    return r;
}

}  // namespace

TEST(GroupMass, CountsInstancesWithin1e7OfTheCorner) {
    // At 1 only the first instance counts, because the second has 2 in dimension 1. At 2 both
    // count and the mass is 1.
    ObjectDir dir({{{pointOf({1, 1}, 1), 0.25f}, {pointOf({-200000, 2}, 2), 0.75f}}});
    CGroup* g = dir.group(0);
    g->load();
    float p[DIM];
    struct Case {
        float at;
        double expected;
    } cases[] = {
        {1.0f, 0.25},
        {1.0f - 0x1p-24f, 0.25},  // 6e-8 below the instance
        {1.0f - 0x1p-23f, 0},     // 1.2e-7 below
        {0.5f, 0},
        // An instance far below -99999 in one coordinate still counts.
        {2.0f, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(g->getProbabilityMass(fill(p, c.at)), c.expected) << c.at;
        // A fresh record for each point: getDominanceInformation asserts that its target is
        // neither known nor already filled. It reads the p that fill set in the call above.
        statistics st;
        g->getDominanceInformation(p, &st);
        EXPECT_TRUE(st.known);
        EXPECT_DOUBLE_EQ(st.prob, c.expected);
        EXPECT_EQ(st.num, c.at >= 2.0f ? 2 : c.expected > 0 ? 1 : 0);
    }
}

TEST(GroupMass, MassQueriesMatchTheDefinitionOnRandomPoints) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(0, 10);
    Object o;
    for (int k = 0; k < 70; ++k) {
        Instance in;
        for (int d = 0; d < DIM; ++d) in.x[d] = coord(rng) * 0.5f;
        // Sums of 1/128 are exact, so the masses can be compared as doubles without a tolerance.
        // The lattice step of 0.5 is far wider than the 1e-7 slack, so the plain comparison below
        // selects the same instances.
        in.p = 1.0f / 128;
        o.push_back(in);
    }
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    g->load();
    for (int t = 0; t < 300; ++t) {
        float p[DIM];
        for (int d = 0; d < DIM; ++d) p[d] = coord(rng) * 0.5f;
        double mass = 0;
        int num = 0;
        for (const Instance& in : o) {
            bool below = true;
            for (int d = 0; d < DIM; ++d) below = below && in.x[d] <= p[d];
            if (below) mass += in.p, ++num;
        }
        ASSERT_DOUBLE_EQ(g->getProbabilityMass(p), mass);
        statistics st;
        g->getDominanceInformation(p, &st);
        ASSERT_EQ(st.num, num);
        // Instances strictly above the low corner somewhere, at or below
        // the high one: the counts' difference.
        RInfo* r = regionOf(0, 0);
        // The region reaches from p to p + 1 in each dimension, replacing the zero bounds it was
        // created with.
        for (int d = 0; d < DIM; ++d) {
            r->rec->m_low[d] = p[d];
            r->rec->m_high[d] = p[d] + 1.0f;
        }
        // This has to run before BHigh and BLow are read below. The object is passed in both
        // roles, so the B counts are its own.
        g->getStats(r, g);
        EntryList grid;
        int n = g->getGridQualifiedObjects(r, &grid);
        ASSERT_EQ(n, r->BHigh->num - r->BLow->num);
        ASSERT_EQ(grid.size(), size_t(n));
        EntryList inside;
        // An entry may stand for a whole subtree, so the instance counts are added up instead of
        // the entries.
        long listed = 0;
        int m = g->getEntriesInRec(r, &inside);
        for (CEntry* e : inside) listed += e->m_num;
        ASSERT_EQ(listed, m);
        int count = 0;
        for (const Instance& in : o) {
            bool in_r = true;
            // Both bounds are inclusive, so this count differs from the grid count above. With DIM
            // 2 and p = (1, 1), an instance at (1, 1) is counted here but not there, and one at
            // (0, 1.5) is counted there but not here.
            for (int d = 0; d < DIM; ++d)
                in_r = in_r && in.x[d] >= r->rec->m_low[d] && in.x[d] <= r->rec->m_high[d];
            count += in_r;
        }
        ASSERT_EQ(m, count);
        g->freeRInfoMemory(r);
    }
}

TEST(GroupMass, WholeTreeRegionListsTheRootsChildren) {
    Object o;
    for (int k = 0; k < 20; ++k) o.push_back({pointOf({float(k), float(20 - k)}, 1), 0.05f});
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    g->load();
    // The instances' coordinates lie between 0 and 20, so this region covers the whole tree.
    RInfo* r = regionOf(-1, 30);
    EntryList list;
    EXPECT_EQ(g->getEntriesInRec(r, &list), 20);
    CNode* root = g->m_rtree->getRoot();
    ASSERT_FALSE(root->isLeaf());
    ASSERT_EQ(list.size(), size_t(root->m_numEntries));
    long i = 0;
    // The pointers themselves are compared: the list refers to the tree's own entries, in node
    // order, and holds no copies.
    for (CEntry* e : list) EXPECT_EQ(e, root->getEntry(i++));
    g->freeRInfoMemory(r);
}

TEST(GroupMass, GridQualifiedIsEmptyAboveEveryInstance) {
    ObjectDir dir({{{pointOf({1, 2}, 1), 0.5f}, {pointOf({2, 1}, 1), 0.5f}}});
    CGroup* g = dir.group(0);
    g->load();
    // Both instances lie at or below the low corner already, so the two corners count 2 each and
    // the difference is 0.
    RInfo* r = regionOf(3, 4);
    g->getStats(r, g);
    EntryList list;
    EXPECT_EQ(g->getGridQualifiedObjects(r, &list), 0);
    EXPECT_TRUE(list.empty());
    g->freeRInfoMemory(r);
}

TEST(GroupMass, GridPointOfOneInstanceIsThatInstance) {
    ObjectDir dir({{{pointOf({1, 2}, 3), 1.0f}}});
    CGroup* g = dir.group(0);
    g->load();
    // The list is put together by hand, so no region or statistics are needed. The result must be
    // a box without extent at the instance.
    EntryList list = {g->m_ins[0]};
    CRectangle gP;
    g->getTheGridPoint(&list, &gP);
    for (int d = 0; d < DIM; ++d) {
        EXPECT_EQ(gP.m_low[d], g->m_ins[0]->m_mbr->m_low[d]);
        EXPECT_EQ(gP.m_high[d], gP.m_low[d]);
    }
}

TEST(GroupMass, StatisticsAreComputedOnce) {
    ObjectDir dir({{{pointOf({1, 2}, 3), 1.0f}}});
    CGroup* g = dir.group(0);
    g->load();
    float p[DIM] = {};
    statistics known;
    known.known = true;
    EXPECT_EXIT(g->getDominanceInformation(p, &known), ::testing::ExitedWithCode(3),
                "Assertion `!st->known' failed");
    // Not marked known, so it passes the first assertion and is stopped by the second for its
    // non-zero count.
    statistics dirty;
    dirty.num = 1;
    EXPECT_EXIT(g->getDominanceInformation(p, &dirty), ::testing::ExitedWithCode(3),
                "Assertion `st->prob == 0 && st->num==0' failed");
    statistics unknown;
    statistics copy;
    EXPECT_EXIT(g->copyStats(&unknown, &copy), ::testing::ExitedWithCode(3),
                "Assertion `A->known' failed");
}

// Loading an object: the instance array, the cumulative arrays, the mass at
// or below a point, the marginal pre-test, and objects without instances.
#include <cfloat>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "object_dir.h"

namespace {

// Coordinates are multiples of 0.25 from 0 to 3 and weights are 1/64, both exact in float, so sums
// of them carry no rounding. With only 13 possible values per dimension, an object of 40 or 64
// instances is certain to repeat coordinates, which exercises the tie handling. The weights reach
// 1 only for n = 64; 40 instances sum to 0.625.
Object randomObject(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> coord(0, 12);
    Object o;
    for (int k = 0; k < n; ++k) {
        Instance in;
        for (int d = 0; d < DIM; ++d) in.x[d] = coord(rng) * 0.25f;
        in.p = 1.0f / 64;
        o.push_back(in);
    }
    return o;
}

// Mass of o at or below p, straight from the definition (no slack).
double massBelow(const Object& o, const float* p, double slack) {
    // An instance drops out as soon as one coordinate exceeds p by more than slack. The callers
    // below pass 0, which makes this a plain "at or below" in every dimension.
    double sum = 0;
    for (const Instance& in : o) {
        bool below = true;
        for (int d = 0; d < DIM; ++d)
            if (double(in.x[d]) - p[d] > slack) below = false;
        if (below) sum += in.p;
    }
    return sum;
}

// The first dimension in which the low corners differ decides. Equal points compare false both
// ways, so a check that no entry is less than its predecessor accepts duplicates.
bool lexLess(CEntry* a, CEntry* b) {
    for (int d = 0; d < DIM; ++d) {
        if (a->m_mbr->m_low[d] != b->m_mbr->m_low[d])
            return a->m_mbr->m_low[d] < b->m_mbr->m_low[d];
    }
    return false;
}

}  // namespace

TEST(GroupLoad, EqualCoordinatesGiveSeparatePairsWithGrowingSums) {
    // Inserted out of order; ties in dimension 0 follow dimension 1.
    Object o = {{pointOf({0.5f, 3}), 0.5f}, {pointOf({0.5f, 1}), 0.2f}, {pointOf({0.5f, 2}), 0.3f}};
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    g->load();
    ASSERT_EQ(g->m_nIns, 3);
    // Each pair is a coordinate followed by the running sum. All three instances share 0.5 in
    // dimension 0, so dimension 1 orders them with weights 0.2, 0.3 and 0.5, giving sums 0.2, 0.5
    // and 1.0.
    const float expected[6] = {0.5f, 0.2f, 0.5f, 0.5f, 0.5f, 1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(g->m_cdf[0][i], expected[i]) << i;
    // Ids are the insertion numbers, counted from 1 and negated. The sorted order is therefore the
    // second, third and first inserted instance.
    EXPECT_EQ(g->m_ins[0]->m_id, -2);
    EXPECT_EQ(g->m_ins[1]->m_id, -3);
    EXPECT_EQ(g->m_ins[2]->m_id, -1);
}

TEST(GroupLoad, ArraysHoldTheirInvariantsAndReloadIdentically) {
    std::mt19937 rng(7);
    Object o = randomObject(rng, 64);  // several levels of 8-entry nodes
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    g->load();
    ASSERT_EQ(g->m_nIns, 64);
    CRTree* tree = g->m_rtree;
    g->load();  // a second load does nothing
    EXPECT_EQ(g->m_rtree, tree);

    // Neighbours may be equal but must not be out of order, hence the negated comparison.
    for (int j = 1; j < g->m_nIns; ++j) EXPECT_FALSE(lexLess(g->m_ins[j], g->m_ins[j - 1]));
    for (int d = 0; d < DIM; ++d) {
        for (int j = 0; j < g->m_nIns; ++j) {
            // Pair j holds its coordinate at 2j and its running sum at 2j + 1.
            float c = g->m_cdf[d][2 * j];
            if (j > 0) {
                EXPECT_LE(g->m_cdf[d][2 * j - 2], c);
            }
            // The sum at the last pair of a run of equal coordinates is the
            // marginal mass up to that coordinate.
            if (j + 1 == g->m_nIns || g->m_cdf[d][2 * j + 2] != c) {
                double marginal = 0;
                for (const Instance& in : o)
                    if (in.x[d] <= c) marginal += in.p;
                EXPECT_NEAR(g->m_cdf[d][2 * j + 1], marginal, 1e-6);
            }
        }
    }

    // The ids and sums are copied out by value before unloading, so that the second load is
    // compared with the first one's contents and not with itself.
    std::vector<long> ids;
    std::vector<float> cdf;
    for (int j = 0; j < g->m_nIns; ++j) ids.push_back(g->m_ins[j]->m_id);
    for (int d = 0; d < DIM; ++d) cdf.insert(cdf.end(), g->m_cdf[d], g->m_cdf[d] + 2 * g->m_nIns);
    g->unload();
    // Unloading an object that is already unloaded must be harmless.
    g->unload();
    EXPECT_FALSE(g->isLoaded());
    EXPECT_EQ(g->m_rtree, nullptr);
    g->load();
    for (int j = 0; j < g->m_nIns; ++j) EXPECT_EQ(g->m_ins[j]->m_id, ids[j]);
    for (int d = 0; d < DIM; ++d)
        for (int i = 0; i < 2 * g->m_nIns; ++i)
            EXPECT_EQ(g->m_cdf[d][i], cdf[size_t(d * 2 * g->m_nIns + i)]);
}

TEST(GroupLoad, CdfMatchesTheDefinitionAndLoadsOnDemand) {
    std::mt19937 rng(11);
    Object o = randomObject(rng, 40);
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    // One step beyond the instances' range on either side: -0.25 lies below every instance and
    // gives mass 0, while 3.25 puts no limit on its dimension.
    std::uniform_int_distribution<int> coord(-1, 13);
    float p[DIM];
    for (int d = 0; d < DIM; ++d) p[d] = 1.0f;
    // Nothing has loaded the object yet, so the check that follows shows that getCDF did it.
    EXPECT_NEAR(g->getCDF(p), massBelow(o, p, 0), 1e-6);
    EXPECT_TRUE(g->isLoaded());
    for (int t = 0; t < 500; ++t) {
        for (int d = 0; d < DIM; ++d) p[d] = coord(rng) * 0.25f;
        ASSERT_NEAR(g->getCDF(p), massBelow(o, p, 0), 1e-6);
    }
}

TEST(GroupLoad, CdfAllowsTheFloatEpsilon) {
    // The slack tested here is FLT_EPSILON, about 1.19e-7. A point 2^-24 (6e-8) below an instance
    // is inside it, and one 2^-22 (2.4e-7) below is outside.
    Object o = {{pointOf({1, 1}, 1), 0.25f}, {pointOf({2, 2}, 2), 0.75f}};
    ObjectDir dir({o});
    CGroup* g = dir.group(0);
    struct Case {
        float at;
        float expected;
    } cases[] = {
        {0.5f, 0},
        {1.0f, 0.25f},
        {1.0f - 0x1p-24f, 0.25f},  // 2^-24 below the instance: still counted
        {1.0f - 0x1p-22f, 0},      // 2^-22 below: not
        {2.0f, 1.0f},
        {100.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float p[DIM];
        for (int d = 0; d < DIM; ++d) p[d] = c.at;
        EXPECT_FLOAT_EQ(g->getCDF(p), c.expected) << c.at;
    }
}

TEST(GroupLoad, PruneByDimComparesMarginalsWithinTolerance) {
    // Both objects hold 5 in the dimensions after the first, so only dimension 0 can decide. At
    // coordinate 1, A's marginal mass is 0.5 and B's is lowProb: 0.6 has to be refused and 0.5
    // accepted.
    Object a = {{pointOf({1}, 5), 0.5f}, {pointOf({2}, 5), 0.5f}};
    struct Case {
        float lowProb;
        bool expected;
    } cases[] = {{0.6f, false}, {0.5f, true},
                 // One float step above A's 0.5: within the tolerance.
                 {std::nextafter(0.5f, 1.0f), true}};
    for (const Case& c : cases) {
        Object b = {{pointOf({0.5f}, 5), c.lowProb}, {pointOf({3}, 5), 1 - c.lowProb}};
        // The third object repeats A, for the check that equal marginals pass.
        ObjectDir dir({a, b, a});
        dir.group(0)->load();
        EXPECT_EQ(dir.group(0)->pruneByDim(dir.group(1)), c.expected) << c.lowProb;
        EXPECT_TRUE(dir.group(1)->isLoaded());  // loads its argument
        EXPECT_TRUE(dir.group(0)->pruneByDim(dir.group(2)));
    }
}

TEST(GroupLoad, SetMdOfAnObjectAgainstItselfIsZero) {
    Object o = {{pointOf({1, 2}, 3), 0.5f}, {pointOf({2, 1}, 4), 0.5f}};
    ObjectDir dir({o, {{pointOf({2, 3}, 3), 1.0f}}});
    // Identical summaries cancel term by term, so the result is compared exactly.
    dir.group(0)->setMD(dir.group(0));
    EXPECT_EQ(dir.group(0)->m_info->md, 0.0f);
    dir.group(0)->setMD(dir.group(1));
    // (2 - 1.5) + (3 - 1.5) + (3 - 3.5) per further dimension.
    EXPECT_FLOAT_EQ(dir.group(0)->m_info->md, 2.0f - 0.5f * (DIM - 2));
}

// An object without instances ends the run, naming itself, as soon as
// anything loads it; the two tests that do not load it end on it too.
class EmptyObject : public ::testing::Test {
protected:
    // Object 0 has no instances and object 1 has a single one of weight 1.
    EmptyObject() : dir({{}, {{pointOf({1, 1}, 1), 1.0f}}}) {}
    CGroup* empty() { return dir.group(0); }
    CGroup* full() { return dir.group(1); }
    ObjectDir dir;
};

TEST_F(EmptyObject, EndsEveryTestInEitherRole) {
    // The line naming the object must come before the assertion text.
    const std::string refused =
        "object 0 holds no instances\n.*"
        "Assertion `count >= 1 && \"an object without instances\"' failed";
    float p[DIM] = {};
    // Loaded in the parent process, so the refusals below come from the empty object. Each
    // EXPECT_EXIT statement runs in a child process, and the parent's empty object stays unloaded
    // throughout.
    full()->load();
    EXPECT_EXIT(empty()->load(), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(full()->pruneByDim(empty()), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(full()->dominate(empty()), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(empty()->dominate(full()), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(empty()->getCDF(p), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(full()->TooNaiveDominate(empty()), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(empty()->NaiveDominate2(full()), ::testing::ExitedWithCode(3), refused);
    EXPECT_EXIT(empty()->pruneByDim(full()), ::testing::ExitedWithCode(3), refused);
    // This call asserts that the object is loaded instead of loading it, hence the different
    // message.
    EXPECT_EXIT(full()->sortingCheckPassed(empty()), ::testing::ExitedWithCode(3),
                "Assertion `g->isLoaded\\(\\)' failed");
}

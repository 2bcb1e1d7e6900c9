// The divide-and-conquer dominance test on small hand-made pairs, its
// starting region, the weighted median and the dimension choice.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "object_dir.h"
#include "options.h"

namespace {

// The pair cases resolve coordinates below 1.0: they are compiled only into
// the full option set, some only where DIM is 3 or more.
#if ZORV_OPTION_SET == 1
struct PairCase {
    const char* name;
    Object a, b;
    bool expected;
    // The box tests refuse on any instance outside, whatever its weight.
    bool referenceAgrees = true;
};

// Answers of the exact test and of the complete grid reference.
void expectAnswer(const PairCase& c) {
    ObjectDir dir({c.a, c.b});
    EXPECT_EQ(dir.group(0)->dominate(dir.group(1)), c.expected) << c.name;
    EXPECT_TRUE(dir.group(0)->isLoaded());
    EXPECT_TRUE(dir.group(1)->isLoaded());
    ::testing::internal::CaptureStdout();
    bool reference = dir.group(0)->TooNaiveDominate(dir.group(1));
    ::testing::internal::GetCapturedStdout();
    if (c.referenceAgrees) {
        EXPECT_EQ(reference, c.expected) << c.name;
    }
}
#endif

Instance at(std::initializer_list<float> x, float p) { return {pointOf(x, 0), p}; }

#if DIM >= 3 && ZORV_OPTION_SET == 1
// The three-dimensional pair whose boxes are disjoint with A reaching into
// B's range in two dimensions, scaled by s and moved by t.
PairCase twoReachingDims(float s, float t) {
    auto pt = [&](float x, float y, float z) { return at({t + x * s, t + y * s, t + z * s}, 0); };
    Instance a0 = pt(0, 0, 0), a1 = pt(0, 1, 5), b0 = pt(1, 0.5f, 5), b1 = pt(1, 2, 0);
    a0.p = 0.5f, a1.p = 0.5f, b0.p = 0.4f, b1.p = 0.6f;
    return {"two reaching dimensions", {a0, a1}, {b0, b1}, false};
}
#endif

}  // namespace

#if ZORV_OPTION_SET == 1
TEST(GroupDominate, WorkedExamples) {
    PairCase cases[] = {
        {"boxes touch at a corner", {at({0, 0}, 0.5f), at({1, 1}, 0.5f)},
         {at({1, 1}, 0.5f), at({2, 2}, 0.5f)}, true},
        {"A's lower bound above B's", {at({1, 0}, 1)},
         {at({0.5f, 0}, 1e-9f), at({2, 2}, 1 - 1e-9f)}, false, false},
        {"same instances", {at({0, 1}, 0.3f), at({1, 0}, 0.7f)},
         {at({0, 1}, 0.3f), at({1, 0}, 0.7f)}, true},
        {"grid point settles", {at({0, 0}, 0.5f), at({1, 1}, 0.5f)},
         {at({0.5f, 0.5f}, 0.5f), at({1, 1}, 0.5f)}, true},
        {"lower corner fails", {at({0, 0}, 0.4f), at({1, 1}, 0.6f)},
         {at({0.5f, 0.5f}, 0.5f), at({1, 1}, 0.5f)}, false},
    };
    for (const PairCase& c : cases) expectAnswer(c);
}
#endif

#if DIM >= 3 && ZORV_OPTION_SET == 1
TEST(GroupDominate, DisjointBoxesCutOnlyWhenOneDimensionReaches) {
    // F_B - F_A = 0.1 at (1,2,0), outside the cut at A's upper bounds.
    expectAnswer(twoReachingDims(1, 0));
}

TEST(GroupDominate, EndsWhereNeighbouringFloatsAreFarApart) {
    // Around 1e5 neighbouring floats lie 0.0078 apart: no split may land on
    // a region's own bound.
    PairCase c = twoReachingDims(0.01f, 100000);
    ObjectDir dir({c.a, c.b});
    EXPECT_FALSE(dir.group(0)->dominate(dir.group(1)));
    EXPECT_FALSE(dir.group(0)->NaiveDominate2(dir.group(1)));
}
#endif

TEST(GroupDominate, StartingRegion) {
    ObjectDir dir({{at({0, 0}, 1)}});
    CGroup* g = dir.group(0);
    auto box = [](std::initializer_list<float> low, std::initializer_list<float> high) {
        return CRectangle(pointOf(low, 0).data(), pointOf(high, 0).data());
    };
    struct Case {
        const char* name;
        CRectangle a, b, expected;
        int minDim;
    } cases[] = {
        {"one dimension reaches", box({0, 0}, {1, 3}), box({2, 1}, {3, 4}), box({2, 1}, {3, 3}), 2},
        {"intersecting", box({0, 0}, {1, 1}), box({0.5f, 0.5f}, {2, 2}), box({0.5f, 0.5f}, {2, 2}), 2},
        {"two dimensions reach", box({0, 0, 0}, {0, 1, 5}), box({1, 0.5f, 0}, {1, 2, 5}),
         box({1, 0.5f, 0}, {1, 2, 5}), 3},
    };
    for (Case& c : cases) {
        if (DIM < c.minDim) continue;
        CRectangle* s = g->getNotDominatedRec(&c.a, &c.b);
        for (int d = 0; d < DIM; ++d) {
            EXPECT_EQ(s->m_low[d], c.expected.m_low[d]) << c.name << " " << d;
            EXPECT_EQ(s->m_high[d], c.expected.m_high[d]) << c.name << " " << d;
        }
        delete s;
    }
}

TEST(GroupDominate, PivotIsAWeightedLowerMedianInListOrder) {
    ObjectDir dir({{at({0, 0}, 1)}});
    CGroup* g = dir.group(0);
    struct Case {
        std::vector<std::pair<float, long>> entries;  // centre, weight
        int threshold;
        double expected;
    } cases[] = {
        {{{1, 1}, {2, 1}, {3, 1}}, 1, 2},
        {{{0.1f, 5}, {0.2f, 1}, {0.3f, 1}}, 3, double(0.1f)},
        {{{1, 1}, {2, 1}}, 1, 1},
        {{{2, 1}, {1, 1}}, 1, 2},
        {{{4, 1}, {4, 2}, {1, 1}, {9, 1}}, 2, 4},
    };
    for (const Case& c : cases) {
        std::vector<CEntry*> owned;
        EntryList list;
        for (auto& e : c.entries) {
            CEntry* entry = new CEntry();
            entry->m_mbr = new CRectangle(pointOf({e.first}, 0).data());
            entry->m_num = e.second;
            owned.push_back(entry);
            list.push_back(entry);
        }
        RInfo* r = new RInfo();
        r->rec->clone(pointOf({0}, 0).data(), pointOf({10}, 10).data());
        r->splitDim = 0;
        EXPECT_EQ(g->getPivot(r, list, c.threshold), c.expected) << c.threshold;
        EXPECT_EQ(g->getMedianSplitLoc(r, list, c.threshold), c.expected);
        g->freeRInfoMemory(r);
        for (CEntry* e : owned) delete e;
    }
    TupleList none;
    EXPECT_TRUE(std::isnan(g->getMedian(none)));
}

#if DIM == 3  // an example in three dimensions
TEST(GroupDominate, DimensionAdjustmentFollowsTheThresholds) {
    ObjectDir dir({{at({0, 0}, 1)}});
    CGroup* g = dir.group(0);
    RInfo* r = new RInfo();
    const float high[3] = {0.5f, 0.0005f, 0.0001f};
    const float low[3] = {0, 0, 0};
    r->rec->clone(low, high);
    r->splitDim = 2;
    EXPECT_EQ(g->verifyAndAdjustDimension(r), 1);
    EXPECT_EQ(r->splitDim, zorv_options::kFineThresholds ? 0 : -1);
    // Valid dimensions stay.
    r->rec->m_high[1] = 2.0f;
    r->splitDim = 1;
    EXPECT_EQ(g->verifyAndAdjustDimension(r), 0);
    EXPECT_EQ(r->splitDim, 1);
    g->freeRInfoMemory(r);
}
#endif

TEST(GroupDominate, NoDimensionIsValidBetweenNeighbouringFloats) {
    ObjectDir dir({{at({0, 0}, 1)}});
    CGroup* g = dir.group(0);
    RInfo* r = new RInfo();
    // Width 2^24 (fine) or 2 (both sets), yet no float in between.
    const float base = zorv_options::kFineThresholds ? 100000.0f : 16777216.0f * 2;
    for (int d = 0; d < DIM; ++d) {
        r->rec->m_low[d] = base;
        r->rec->m_high[d] = std::nextafter(base, FLT_MAX);
    }
    ASSERT_GT(double(r->rec->m_high[0]) - base, zorv_options::kFineThresholds ? 0.001 : 1.0);
    r->splitDim = 0;
    EXPECT_FALSE(g->validDimension(r));
    EXPECT_EQ(g->verifyAndAdjustDimension(r), 1);
    EXPECT_EQ(r->splitDim, -1);
    g->freeRInfoMemory(r);
}

TEST(GroupDominate, CoarseThresholdsSettleSmallRegionsAtTheirCorners) {
    // Starting region narrower than 1.0 everywhere. Its corners are fine
    // (F_A = 0.5 > 0 below, both 1 above), but F_B - F_A = 0.1 at (0, 0.3):
    // the coarse sets take the region for a point and look only at its
    // upper corner.
    Object a = {at({0, 0}, 0.5f), at({0.3f, 0.3f}, 0.5f)};
    Object b = {at({0, 0.3f}, 0.6f), at({0.3f, 0}, 0.4f)};
    ObjectDir dir({a, b});
    EXPECT_EQ(dir.group(0)->dominate(dir.group(1)), !zorv_options::kFineThresholds);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(dir.group(0)->TooNaiveDominate(dir.group(1)));
    ::testing::internal::GetCapturedStdout();
}

// Pages refuse non-finite bounds, so only a box handed to CGroup can carry
// one. The test must still end: no cut may land on an infinite bound.
TEST(GroupDominate, InfiniteBoundsLeaveNoRegionUnsplittableForEver) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float low, high;
        bool valid;
    } rows[] = {
        {-inf, 0, true},        {0, inf, true},      {-inf, inf, true},
        {-inf, -FLT_MAX, false}, {FLT_MAX, inf, false}, {inf, inf, false},
        {-inf, -inf, false},    {nan, 0, false},
    };
    ObjectDir one({{at({0, 0}, 1)}});
    RInfo* r = new RInfo();
    r->splitDim = 0;
    for (const Row& row : rows) {
        r->rec->m_low[0] = row.low;
        r->rec->m_high[0] = row.high;
        EXPECT_EQ(one.group(0)->validDimension(r), row.valid) << row.low << " " << row.high;
    }
    one.group(0)->freeRInfoMemory(r);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Scaled so that the coarse sets resolve the pairs too.
    Object b = {at({5, 5}, 0.5f), at({10, 10}, 0.5f)};
    Object dominating = {at({0, 0}, 0.5f), at({10, 10}, 0.5f)};
    Object failing = {at({0, 0}, 0.4f), at({10, 10}, 0.6f)};
    enum Loose { kLowDim0, kHighEverywhere, kWholeSpace };
    for (const Object& a : {dominating, failing}) {
        ObjectDir dir({a, b});
        bool tight = dir.group(0)->dominate(dir.group(1));
        for (Loose loose : {kLowDim0, kHighEverywhere, kWholeSpace}) {
            CRectangle boxes[2] = {CRectangle(dir.group(0)->m_mbr), CRectangle(dir.group(1)->m_mbr)};
            for (CRectangle& box : boxes) {
                for (int d = 0; d < DIM; ++d) {
                    if (loose != kHighEverywhere && (d == 0 || loose == kWholeSpace)) box.m_low[d] = -inf;
                    if (loose != kLowDim0) box.m_high[d] = inf;
                }
            }
            // Loading refuses a box looser than the instances: give the
            // loaded objects the loose boxes.
            CGroup ga(0, nullptr, dir.group(0)->m_mbr), gb(1, nullptr, dir.group(1)->m_mbr);
            ga.load();
            gb.load();
            ga.m_mbr->clone(&boxes[0]);
            gb.m_mbr->clone(&boxes[1]);
            // Ends (a loop would be cut by the alarm) with the answer of
            // the tight boxes.
            EXPECT_EXIT(
                {
                    alarm(10);
                    _exit(ga.dominate(&gb) ? 10 : 11);
                },
                ::testing::ExitedWithCode(tight ? 10 : 11), "")
                << "loose " << int(loose) << (tight ? ", dominating" : ", failing");
        }
    }
}

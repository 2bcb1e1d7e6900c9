// The divide-and-conquer dominance test on small hand-made pairs, its
// starting region, the weighted median and the dimension choice.
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "object_dir.h"
#include "options.h"

namespace {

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

Instance at(std::initializer_list<float> x, float p) { return {pointOf(x, 0), p}; }

// The three-dimensional pair whose boxes are disjoint with A reaching into
// B's range in two dimensions, scaled by s and moved by t.
PairCase twoReachingDims(float s, float t) {
    auto pt = [&](float x, float y, float z) { return at({t + x * s, t + y * s, t + z * s}, 0); };
    Instance a0 = pt(0, 0, 0), a1 = pt(0, 1, 5), b0 = pt(1, 0.5f, 5), b1 = pt(1, 2, 0);
    a0.p = 0.5f, a1.p = 0.5f, b0.p = 0.4f, b1.p = 0.6f;
    return {"two reaching dimensions", {a0, a1}, {b0, b1}, false};
}

}  // namespace

TEST(GroupDominate, WorkedExamples) {
    if (!zorv_options::kFineThresholds) GTEST_SKIP() << "examples resolve below 1.0";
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

TEST(GroupDominate, DisjointBoxesCutOnlyWhenOneDimensionReaches) {
    if (DIM < 3) GTEST_SKIP() << "needs three dimensions";
    if (!zorv_options::kFineThresholds) GTEST_SKIP() << "example resolves below 1.0";
    // F_B - F_A = 0.1 at (1,2,0), outside the cut at A's upper bounds.
    expectAnswer(twoReachingDims(1, 0));
}

TEST(GroupDominate, EndsWhereNeighbouringFloatsAreFarApart) {
    if (DIM < 3) GTEST_SKIP() << "needs three dimensions";
    if (!zorv_options::kFineThresholds) GTEST_SKIP() << "example resolves below 1.0";
    // Around 1e5 neighbouring floats lie 0.0078 apart: no split may land on
    // a region's own bound.
    PairCase c = twoReachingDims(0.01f, 100000);
    ObjectDir dir({c.a, c.b});
    EXPECT_FALSE(dir.group(0)->dominate(dir.group(1)));
    EXPECT_FALSE(dir.group(0)->NaiveDominate2(dir.group(1)));
}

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

TEST(GroupDominate, DimensionAdjustmentFollowsTheThresholds) {
    if (DIM != 3) GTEST_SKIP() << "example in three dimensions";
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

// The brute-force reference tests, the older split heuristic and the
// printers.
#include <cmath>

#include <gtest/gtest.h>

#include "object_dir.h"

namespace {

// Weight p is given in full by the caller, so the instances of one object in these tests are
// written to add up to 1.
Instance at(std::initializer_list<float> x, float p, float rest = 0) { return {pointOf(x, rest), p}; }

// One verdict per dominance test, all taken on the same pair of groups so that a case can demand
// agreement among them.
struct Answers {
    bool tooNaive, naive2, naive, sorting;
};

// Loads both groups before any test runs, then asks whether a dominates b in four ways. Standard
// output is captured around TooNaiveDominate alone; the text goes to printed when the caller wants
// it and is dropped otherwise, which keeps the test log quiet.
Answers allTests(CGroup* a, CGroup* b, std::string* printed = nullptr) {
    a->load();
    b->load();
    Answers r;
    ::testing::internal::CaptureStdout();
    r.tooNaive = a->TooNaiveDominate(b);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    r.naive2 = a->NaiveDominate2(b);
    r.naive = a->NaiveDominate(b);
    r.sorting = a->sortingCheckPassed(b);
    return r;
}

}  // namespace

TEST(GroupReference, ObjectAgainstItselfPasses) {
    Object o = {at({0, 1}, 0.25f, 2), at({1, 0}, 0.25f, 1), at({1, 1}, 0.5f, 0)};
    ObjectDir dir({o});
    std::string printed;
    Answers r = allTests(dir.group(0), dir.group(0), &printed);
    EXPECT_TRUE(r.tooNaive && r.naive2 && r.naive && r.sorting);
    // The expected count grows with the dimension: 49 when DIM is 2, 343 when it is 3.
    EXPECT_EQ(printed, "naive checked " + std::to_string(int(std::pow(7, DIM))) + "\n");
}

TEST(GroupReference, SingleInstancesDecideBothWays) {
    // With one instance of weight 1 each, the answer rests on the coordinates alone: 1 against 2,
    // and the smaller side dominates.
    ObjectDir dir({{at({}, 1, 1)}, {at({}, 1, 2)}});
    Answers forward = allTests(dir.group(0), dir.group(1));
    EXPECT_TRUE(forward.tooNaive && forward.naive2 && forward.naive && forward.sorting);
    Answers reverse = allTests(dir.group(1), dir.group(0));
    // The negated OR demands that all four refuse; a single test that wrongly passes fails the
    // case.
    EXPECT_FALSE(reverse.tooNaive || reverse.naive2 || reverse.naive || reverse.sorting);
}

TEST(GroupReference, SortingCheckCountsThisObjectFirstAtTies) {
    // Equal marginals, coordinates shared between the objects.
    ObjectDir dir({{at({1, 2}, 0.5f), at({2, 1}, 0.5f)}, {at({2, 1}, 0.5f), at({1, 2}, 0.5f)}});
    dir.group(0)->load();
    dir.group(1)->load();
    // At coordinate 1 in dimension 0 both objects gain 0.5. Counting the other object first would
    // compare 0 with 0.5 and refuse, so passing in both directions shows that this object's mass
    // is added before the comparison.
    EXPECT_TRUE(dir.group(0)->sortingCheckPassed(dir.group(1)));
    EXPECT_TRUE(dir.group(1)->sortingCheckPassed(dir.group(0)));
}

TEST(GroupReference, DummyPointNeedsPointBoxes) {
    ObjectDir dir({{at({1}, 1)}});
    CRectangle p1(pointOf({1, 5}).data()), p2(pointOf({3, 2}).data()), out;
    // The dummy point takes the larger coordinate in each dimension: (1, 5) and (3, 2) give (3,
    // 5), with 0 in the dimensions left over. The result is itself a point, with equal low and
    // high bounds.
    dir.group(0)->getDummyPoint(&p1, &p2, &out);
    for (int d = 0; d < DIM; ++d) {
        EXPECT_EQ(out.m_low[d], d == 0 ? 3 : d == 1 ? 5 : 0);
        EXPECT_EQ(out.m_high[d], out.m_low[d]);
    }
    // This box runs from 0 to 1 in dimension 0, so its bounds differ at the first index and the
    // assertion ends the child process with status 3.
    CRectangle wide(pointOf({0}).data(), pointOf({1}).data());
    EXPECT_EXIT(dir.group(0)->getDummyPoint(&wide, &p2, &out), ::testing::ExitedWithCode(3),
                "Assertion `p1->m_low\\[i\\] == p1->m_high\\[i\\]' failed");
}

TEST(GroupReference, OlderHeuristicBalancesTheShadedMass) {
    ObjectDir dir({{at({1}, 0.5f), at({3}, 0.5f)}, {at({1}, 0.5f), at({3}, 0.5f)}});
    CGroup* a = dir.group(0);
    CGroup* b = dir.group(1);
    a->load();
    b->load();
    RInfo* r = new RInfo();
    // The region is 4 long in dimension 0 and 0.0005 in the others, which is too thin to split.
    r->rec->clone(pointOf({0}, 0).data(), pointOf({4}, 0.0005f).data());
    // Only dimension 0 is wide enough.
    EXPECT_EQ(a->chooseSplitDimension(r, b), 0);
    // The choice is both returned and stored in the region, so the two must agree.
    EXPECT_EQ(r->splitDim, 0);
    // Half of each object's mass lies at or below 1.
    EXPECT_EQ(a->getSplitLoc(r, b), 1.0);
    // The caller owns the returned rectangle and must delete it.
    CRectangle* shaded = a->makeShadedRec(r);
    EXPECT_EQ(shaded->m_low[0], 0);
    delete shaded;

    // Now dimension 0 is as thin as the rest. No dimension qualifies, and -1 must replace the 0
    // stored by the earlier call.
    r->rec->m_high[0] = 0.0005f;
    EXPECT_EQ(a->chooseSplitDimension(r, b), -1);
    EXPECT_EQ(r->splitDim, -1);
    a->freeRInfoMemory(r);
}

TEST(GroupReference, PrintersWriteTheRegionAndItsStatistics) {
    ObjectDir dir({{at({1}, 1)}});
    CGroup* g = dir.group(0);
    RInfo* r = new RInfo();
    r->rec->clone(pointOf({0}, 0).data(), pointOf({1}, 0).data());
    r->splitDim = 1;
    r->ALow->prob = 0.5;
    r->ALow->num = 3;
    // The known flag decides whether prob and num are printed. Only ALow sets it, so the other
    // three parts must report that their statistics are not known.
    r->ALow->known = true;
    ::testing::internal::CaptureStdout();
    g->printRInfo(r);
    std::string out = ::testing::internal::GetCapturedStdout();
    ::testing::internal::CaptureStdout();
    // The box text comes from the rectangle's own printer, so this test fixes the lines around it
    // and not the box format.
    r->rec->print();
    std::string box = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PRINT INFO OF REC \n==========================\n" + box +
                       "split dimension: 1\n"
                       "ALow:      stats:  0.5--->  3\n"
                       "BLow:      stats not known \n"
                       "AHigh:      stats not known \n"
                       "BHigh:      stats not known \n"
                       "==========================\n");
    g->freeRInfoMemory(r);
}

/*
 * Checks CRectangle against hand-worked points and boxes: position codes, exact dominance, union,
 * area, overlap, margin, distance and the two text forms. Inputs come from filled, which gives
 * every coordinate one value, and with, which then changes a single one, so the cases are written
 * without fixing DIM. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "rectangle.h"

namespace {

struct Pt {
    float v[DIM];
};

Pt filled(float x) {
    Pt p;
    for (int i = 0; i < DIM; ++i) p.v[i] = x;
    return p;
}

// dim must lie in 0..DIM-1. At DIM 3, with(1, 0, 0) is (0, 1, 1) and with(1, DIM - 1, 0) is (1, 1,
// 0): each is lower in one place, so neither is below the other.
Pt with(float base, int dim, float x) {
    Pt p = filled(base);
    p.v[dim] = x;
    return p;
}

}  // namespace

// Code 1 means p is at or below q, 3 that q is below p, and 2 neither. The cases pin the tolerance
// between 1e-7 and 2e-7; a tie within it gives 1.
TEST(RelativePosPoints, CodesAndTolerance) {
    struct Case {
        Pt p, q;
        int expected;
        const char* what;
    } cases[] = {
        {filled(1), filled(1), 1, "equal points"},
        {filled(0), filled(1), 1, "p below q everywhere"},
        {filled(1), filled(0), 3, "q below p everywhere"},
        {with(1, 0, 0), with(1, DIM - 1, 0), 2, "incomparable"},
        {filled(0), with(0, 0, 1e-7f), 1, "q above p by 1e-7"},
        {with(0, 0, 1e-7f), filled(0), 1, "p above q by 1e-7 counts as equal"},
        {with(0, 0, 2e-7f), filled(0), 3, "p above q by 2e-7"},
        {filled(0), with(0, 0, 2e-7f), 1, "q above p by 2e-7"},
        {with(0, DIM - 1, NAN), filled(0), 2, "NaN is incomparable"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRectangle::relativePos(c.p.v, c.q.v), c.expected) << c.what;
}

// The code combines how the two corners compare with p. At DIM 2, with(2, 0, 0.5f) is (0.5, 2):
// corner (1, 1) is incomparable with it and (3, 3) is above it, hence 5.
TEST(RelativePosBox, CodesAgainstPoint) {
    CRectangle box(filled(1).v, filled(3).v);
    struct Case {
        Pt p;
        int expected;
    } cases[] = {
        {filled(3), 1},           // at the upper corner
        {filled(4), 1},           // above the whole box
        {with(3, 0, 2), 3},       // inside
        {filled(1), 3},           // at the lower corner of a wide box
        {with(4, 0, 0.5f), 4},    // beside: both corners incomparable
        {filled(0), 6},           // dominates the box
        {with(2, 0, 0.5f), 5},    // low incomparable, high above p
        {with(2, 0, 4), 2},       // low below p, high incomparable
    };
    for (const Case& c : cases) EXPECT_EQ(CRectangle::relativePos(&box, c.p.v), c.expected);

    // A box no wider than the tolerance counts as a point at its low corner.
    CRectangle thin(filled(0).v, with(0, 0, 1e-7f).v);
    EXPECT_EQ(CRectangle::relativePos(&thin, filled(0).v), 1);

    CRectangle empty;
    EXPECT_EQ(CRectangle::relativePos(&empty, filled(0).v), 6);
    // This point equals the empty box's upper corner, so judging by that corner alone would give
    // 1.
    EXPECT_EQ(CRectangle::relativePos(&empty, filled(-FLT_MAX).v), 6);

    // A point box gives 1, 4 or 6 exactly as its point gives 1, 2 or 3.
    const int map[] = {0, 1, 4, 6};
    Pt probes[] = {filled(0), filled(2), with(2, 0, 0), filled(5)};
    // Point codes start at 1, so entry 0 of map is padding. For filled(0) the point code is 3 and
    // the box code 6.
    CRectangle point(filled(2).v);
    for (const Pt& q : probes)
        EXPECT_EQ(CRectangle::relativePos(&point, q.v),
                  map[CRectangle::relativePos(point.m_low, q.v)]);
}

TEST(WDominate, NoTolerance) {
    Pt a = filled(0.5f);
    EXPECT_TRUE(CRectangle::w_dominate(a.v, a.v));
    Pt b = a;
    // One float step above 0.5 is about 6e-8, inside the tolerance of relativePos, so the two
    // functions must disagree about b against a.
    b.v[DIM - 1] = std::nextafter(0.5f, 1.0f);
    EXPECT_FALSE(CRectangle::w_dominate(b.v, a.v));
    EXPECT_TRUE(CRectangle::w_dominate(a.v, b.v));
    EXPECT_EQ(CRectangle::relativePos(b.v, a.v), 1);
}

TEST(Geometry, UnionAreaOverlapMargin) {
    CRectangle r(filled(1).v, filled(2).v);
    CRectangle e;
    e.combine(&r);
    EXPECT_TRUE(e.isContain(&r) && r.isContain(&e));
    CRectangle r2(&r);
    CRectangle empty;
    r2.combine(&empty);
    EXPECT_TRUE(r2.isContain(&r) && r.isContain(&r2));

    CRectangle a(filled(0).v, filled(1).v), b(filled(1).v, filled(3).v);
    // The target is also an operand, so its old corners must still count. The union spans 0 to 3,
    // which gives area 9 at DIM 2.
    a.combine(&a, &b);
    EXPECT_DOUBLE_EQ(a.getArea(), std::pow(3.0, DIM));

    CRectangle c(filled(0).v, filled(1).v);
    EXPECT_EQ(c.getIntersectArea(&b), 0.0);  // corner contact only
    // Shares the side at 1 in dimension 0 with c: the overlap there has no width, so the product
    // is 0 although the other sides overlap fully.
    CRectangle face(with(0, 0, 1).v, with(1, 0, 2).v);
    EXPECT_EQ(c.getIntersectArea(&face), 0.0);
    EXPECT_DOUBLE_EQ(b.getIntersectArea(&b), b.getArea());

    // Margin: 2^(DIM-1) times the sum of the sides.
    CRectangle unit(filled(0).v, with(0, 0, 1).v);
    EXPECT_DOUBLE_EQ(unit.getPerimeter(), double(1 << (DIM - 1)));
    CRectangle point(filled(7).v);
    EXPECT_EQ(point.getArea(), 0.0);
    EXPECT_EQ(point.getPerimeter(), 0.0);

    CRectangle grown(filled(1).v, filled(2).v);
    // Containment has no tolerance either: a single float step decides it.
    grown.m_high[0] = std::nextafter(2.0f, 3.0f);
    EXPECT_TRUE(grown.isContain(&r));
    EXPECT_FALSE(r.isContain(&grown));

    CRectangle centre;
    r.getCenter(&centre);
    EXPECT_FLOAT_EQ(centre.m_low[0], 1.5f);
    EXPECT_EQ(centre.m_high[0], -FLT_MAX);  // upper corner untouched
    EXPECT_EQ(r.getDist(&r), 0.0f);
    CRectangle shifted(filled(2).v, filled(100).v);
    // The lower corners differ by 1 in each dimension, so DIM 3 gives 3, not the Euclidean 1.73.
    EXPECT_FLOAT_EQ(r.getDist(&shifted), float(DIM));  // ignores upper corners
}

TEST(Printing, PrintAndDump) {
    CRectangle r(filled(1).v, filled(2.5f).v);
    std::ostringstream os;
    r.dump(os);
    std::string expected = "[1";
    for (int i = 1; i < DIM; ++i) expected += ", 1";
    expected += "] X [2.5";
    for (int i = 1; i < DIM; ++i) expected += ", 2.5";
    expected += "]";
    EXPECT_EQ(os.str(), expected);

    // print writes to standard output and groups by dimension, while dump takes a stream and
    // groups by corner. Only print ends the line.
    testing::internal::CaptureStdout();
    r.print();
    std::string out = testing::internal::GetCapturedStdout();
    std::string line = "[1,2.5]";
    for (int i = 1; i < DIM; ++i) line += " X [1,2.5]";
    EXPECT_EQ(out, line + "\n");
}

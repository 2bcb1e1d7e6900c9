// How far the search's shortcuts may trust what they read: the bounds that
// keep the hidden-candidate search, the demotion of accepted objects and
// the statistics prune sound under the rounding of the stored floats and
// the resolution of the dominance test. Every bound is formed in double
// from the bounds of summary_bounds.h and widened by a relative 1e-12 for
// its own few roundings; callers round it outward to float where they
// compare it with floats.
//
// The relation they serve: A dominates B when F_B(p) - F_A(p) <= prob at
// every point p, F_X(p) being the share of X's total mass at or below p
// (an instance up to `slack` above p counting as at or below it). The
// total, which the load check accepts within massBound(n) of 1, counts as
// 1: a distribution of mass 1 is what each bound below is stated for.
#ifndef INDEXDIR_SEARCH_BOUNDS_H
#define INDEXDIR_SEARCH_BOUNDS_H

#include <cmath>

#include "summary_bounds.h"

namespace search_bounds {

// The dominance test's thresholds: masses compared with `prob` of
// tolerance, instances within `slack` of a region counted as inside it,
// and no region wider than `width` in a dimension (or too narrow for a
// float to lie strictly inside) split or looked into there.
struct TestThresholds {
    double prob;
    double slack;
    double width;
};

// Two adjacent normal floats lie at most this times their magnitude apart
// (near 0, where the spacing is fixed, it is far below any width).
const double kSpacing = 0x1p-23;

// Bounds of this relative size cover the roundings of forming them.
inline double outward(double bound) { return bound * (1 + 1e-12); }

// How far an object's stored expected position may lie from the mean of
// its distribution, in a dimension where its box lies within [-magnitude,
// magnitude], with n instances: the stored value is a float sum of p x (meanRounding), and
// that sum is P times the mean, |P - 1| at most massBound(n), |mean| at
// most the magnitude of the box.
inline double meanOffset(long n, double magnitude) {
    using namespace summary_bounds;
    return meanRounding(n, magnitude) + massBound(n) * magnitude;
}

// One object's part of the reach below: its mean offset and the
// probability tolerance over its extent.
inline double ownReach(long n, double low, double high, const TestThresholds& t) {
    double magnitude = std::fmax(std::fabs(low), std::fabs(high));
    return meanOffset(n, magnitude) + t.prob * (high - low);
}

// How far above B's stored expected position, in one dimension, the stored
// one of an object A that dominates B by the test can lie; ownA and ownB
// from ownReach, magnitude the larger of the two boxes' magnitudes there.
//
// If A's box lies wholly below B's in this dimension, A's mean is below
// B's. Otherwise the boxes' union [L, H] is at most the sum of their
// extents wide. The test accepts only when, at every point p of B's box,
// F_B(p) <= F_A(p + w) + prob in every coordinate, where w = width +
// slack + kSpacing * magnitude:
// - a region settled by its corners or checked at its upper corner hides
//   no violation wider than itself, and the mass queries count instances
//   up to `slack` above the corner;
// - a region dropped because no dimension may be split is at most `width`
//   wide, or too narrow for a float inside, kSpacing * magnitude;
// - outside the starting region of disjoint boxes, every coordinate but
//   one lies at or above A's box and that one above A's upper bound: A
//   holds its whole mass, 1, there;
// - outside B's box, F_B is 0 below it and takes its value at the nearest
//   point of the box above it.
// Taken at p = (x, B's upper bounds elsewhere) this bounds the marginals,
// F_B(x) <= F_A(x + w) + prob, and with masses of 1
//   E_A - E_B = integral over [L, H] of (F_B - F_A) <= w + prob (H - L).
// The stored positions lie their mean offsets from E_A and E_B.
inline double reach(double ownA, double ownB, double magnitude, const TestThresholds& t) {
    return outward(ownA + ownB + t.width + t.slack + kSpacing * magnitude);
}

// A node's or object's summary bounds the distributions of the objects
// below it: their stored means at least expLow, their stored variances at
// most var, their boxes within magnitude, at most n instances each. Upper
// bound on the share of any of them at or below c in that dimension:
// Cantelli's P(x <= mean - t) <= s / (s + t^2), with the mean lowered by
// its offset and the variance s (the second moment about the mean, over a
// mass P >= 1 - massBound) raised to varianceUpper / P. Returns a value
// above 1 when the summary gives no bound (t not positive, s infinite).
inline double cantelliUpper(long n, double expLow, double var, double magnitude, double c) {
    using namespace summary_bounds;
    double t = expLow - meanOffset(n, magnitude) - c;
    if (!(t > 0)) return 2;
    double s = varianceUpper(n, var) / (1 - massBound(n));
    if (!std::isfinite(s)) return 2;
    return outward(s / (s + t * t));
}

// Lower bound on the share of an object's total at or below a point, from
// the float sum `mass` of at most `terms` weights that the mass query
// counted there and the object's total in double.
inline double shareLower(double mass, long terms, double total) {
    return mass * (1 - summary_bounds::roundingGamma(terms + 1.0)) / outward(total);
}

// Heap keys are float sums of DIM floats, one rounding each, and come off
// the heap in order but for its tolerance along a path: keys this far
// apart can be in either order.
inline double keyMargin(float key) {
    return 4 * std::fabs(double(key)) * summary_bounds::kUnit + 1e-6;
}

}  // namespace search_bounds

#endif

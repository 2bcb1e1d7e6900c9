// What a summary record of global_STAT can be trusted for. The builder
// forms an object's expected position and variance as float sums over its
// n instances, in instance order:
//   mean = sum fl(p_k x_k),  var = sum fl(p_k fl(fl(x_k - mean)^2)).
// Each sum carries the rounding of its n steps, so every shortcut of the
// search that reads a record widens it by the bounds below, formed in
// double (standard bounds for recursive summation: gamma_k = k u / (1 - k u)
// with u = 2^-24, plus 2^-149 for each product that falls below FLT_MIN).
#ifndef INDEXDIR_SUMMARY_BOUNDS_H
#define INDEXDIR_SUMMARY_BOUNDS_H

#include <cfloat>
#include <cmath>

namespace summary_bounds {

const double kUnit = 0x1p-24;
const double kSubnormal = 0x1p-149;

// Relative error of k float roundings in a row; infinite once it is
// meaningless.
inline double roundingGamma(double k) {
    double t = k * kUnit;
    return t < 0.5 ? t / (1 - t) : INFINITY;
}

// How far an object's total probability may lie from 1 for rounding alone:
// each stored weight carries one rounding of its decimal, and a node's
// weight is a float sum of its entries' weights.
inline double massTolerance(long n) { return 2 * kUnit + roundingGamma(n + 1.0) * (1 + 2 * kUnit); }

// How far the exact sum S of an object's n weights may lie from 1 once its
// root weight w, a float sum of them, passed |w - 1| <= massTolerance(n):
// |S - w| <= gamma(n) S, so |S - 1| <= (tol + gamma) / (1 - gamma).
inline double massBound(long n) {
    double g = roundingGamma(n + 1.0);
    return g < 1 ? (massTolerance(n) + g) / (1 - g) : INFINITY;
}

// Bound on |stored mean - sum p_k x_k| in one dimension, the object's box
// lying within [-magnitude, magnitude] there.
inline double meanRounding(long n, double magnitude) {
    return roundingGamma(n + 1.0) * magnitude * (1 + massBound(n)) + (n + 1.0) * kSubnormal;
}

// Upper bound on sum p_k (x_k - mean)^2 about the stored mean, which is at
// least the object's true variance: the second moment is least about the
// true mean.
inline double varianceUpper(long n, double storedVar) {
    double g = roundingGamma(n + 3.0);
    if (!(g < 1)) return INFINITY;
    return (storedVar + (n + 1.0) * 2 * kSubnormal) / (1 - g);
}

// The largest magnitude of a box in dimension d.
inline double magnitude(const float* low, const float* high, int d) {
    return std::fmax(std::fabs(double(low[d])), std::fabs(double(high[d])));
}

// A record holds finite expected positions and variances that are not
// negative; a variance may be +inf, as finite coordinates far apart give.
inline bool summaryIsValid(const float* mean, const float* var) {
    for (int d = 0; d < DIM; ++d)
        if (!std::isfinite(mean[d]) || !(var[d] >= 0)) return false;
    return true;
}

// An object of n instances and total probability 1 has its stored mean
// within its box but for the rounding of the sums.
inline bool expectedWithinBox(long n, const float* mean, const float* low, const float* high) {
    for (int d = 0; d < DIM; ++d) {
        double m = magnitude(low, high, d);
        double slack = meanRounding(n, m) + massBound(n) * m;
        if (!(low[d] - slack <= mean[d] && mean[d] <= high[d] + slack)) return false;
    }
    return true;
}

// Rounds a bound computed in double outward to float.
inline float floatAbove(double v) {
    float f = static_cast<float>(v);
    return double(f) < v ? std::nextafter(f, INFINITY) : f;
}
inline float floatBelow(double v) {
    float f = static_cast<float>(v);
    return double(f) > v ? std::nextafter(f, -INFINITY) : f;
}

}  // namespace summary_bounds

#endif

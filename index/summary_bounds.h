// What every summary record of global_STAT keeps: the builder refuses to
// write a record that breaks it, the query program refuses to read one.
#ifndef INDEX_SUMMARY_BOUNDS_H
#define INDEX_SUMMARY_BOUNDS_H

#include <algorithm>
#include <cfloat>
#include <cmath>

// Expected positions and variances are finite.
inline bool summaryIsFinite(const float* mean, const float* var) {
    for (int d = 0; d < DIM; ++d)
        if (!std::isfinite(mean[d]) || !std::isfinite(var[d])) return false;
    return true;
}

// The expected position lies within the object's box, but for the rounding
// of its float sum. The builder sums fl(p_k x_k) in instance order and does
// not divide by P, the sum of the probabilities. With x_k in [low, high],
// p_k >= 0 and M = max(|low|, |high|), the exact sum lies within |P - 1| M
// of the box, and n instances add at most n 2^-24 P M of rounding (n
// products and n additions, each off by 2^-24 of a value at most P M) and
// n 2^-149 below FLT_MIN. The slack 2^-8 M covers P within 2^-10 of 1 and
// n up to 2^15 in the worst case (four times more in practice: equal
// summands drift by about n 2^-26); FLT_MIN covers the subnormal rounding
// of 2^23 instances. The box itself takes no rounding: both programs form
// the instances and the box from the same floats.
inline bool expectedWithinBox(const float* mean, const float* low, const float* high) {
    for (int d = 0; d < DIM; ++d) {
        double lo = low[d], hi = high[d];
        double slack = std::max(std::fabs(lo), std::fabs(hi)) / 256 + FLT_MIN;
        if (!(lo - slack <= mean[d] && mean[d] <= hi + slack)) return false;
    }
    return true;
}

#endif

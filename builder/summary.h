// The summary record of one object in global_STAT: DIM floats of expected
// position, then DIM floats of variance, little-endian, no header.
#ifndef BUILDER_SUMMARY_H
#define BUILDER_SUMMARY_H

#include <cstdio>
#include <iostream>
#include <ostream>

#include "bytes.h"
#include "check.h"
#include "rectangle.h"
#include "summary_bounds.h"

// The checks below end the run with a line naming object i first: the
// failure message names only the expression.
inline void nameObject(bool ok, long i, const char* fault) {
    if (!ok) checkNote("object %ld: %s", i, fault);
}

// Finite coordinates far apart can give an infinite variance, which is
// true of the object and which the statistics test takes as no bound; an
// infinite mean, or a variance that is not a number, says nothing.
inline void requireValidSummary(long i, const float* mean, const float* var) {
    bool valid = summary_bounds::summaryIsValid(mean, var);
    nameObject(valid, i, "expected position beyond the floats, or a variance that is not a number");
    CHECK(valid && "summary of an object is not finite");
}

inline void writeSummary(std::ostream& stat, long i, const float* mean, const float* var) {
    requireValidSummary(i, mean, var);
    char record[8 * DIM];
    for (int d = 0; d < DIM; ++d) {
        putFloat(record + 4 * d, mean[d]);
        putFloat(record + 4 * (DIM + d), var[d]);
    }
    stat.write(record, sizeof(record));
}

// A template's probabilities, each in [0, 1] as read, are a distribution
// or part of one: together they do not pass 1 by more than their rounding.
// A total below 1 is built as it stands, with a warning: the query
// program refuses such objects.
inline void requireDistribution(long t, const float* ins, long n) {
    double total = 0;
    for (long k = 0; k < n; ++k) total += ins[k * (DIM + 1) + DIM];
    bool atMostOne = total <= 1 + summary_bounds::massTolerance(n);
    if (!atMostOne) checkNote("template %ld: its probabilities sum to %.9g, above 1", t, total);
    CHECK(atMostOne && "template probabilities sum above 1");
    if (n > 0 && total < 1 - summary_bounds::massTolerance(n)) {
        char sum[32];
        std::snprintf(sum, sizeof(sum), "%.9g", total);
        std::cerr << "warning: template " << t << ": its probabilities sum to " << sum
                  << ", below 1; x_zorv answers only objects whose probabilities sum to 1"
                  << std::endl;
    }
}

#endif

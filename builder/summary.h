// The summary record of one object in global_STAT: DIM floats of expected
// position, then DIM floats of variance, little-endian, no header.
#ifndef BUILDER_SUMMARY_H
#define BUILDER_SUMMARY_H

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

// The query program refuses objects without instances, and so does the
// builder, before it writes anything of the object.
inline void requireInstances(long i, long n) {
    nameObject(n > 0, i, "no instances");
    CHECK(n > 0 && "an object without instances");
}

// Coordinates near the float limit can give an infinite mean or variance.
inline void writeSummary(std::ostream& stat, long i, const float* mean, const float* var) {
    bool finite = summaryIsFinite(mean, var);
    nameObject(finite, i, "expected position or variance beyond the floats");
    CHECK(finite && "summary of an object is not finite");
    char record[8 * DIM];
    for (int d = 0; d < DIM; ++d) {
        putFloat(record + 4 * d, mean[d]);
        putFloat(record + 4 * (DIM + d), var[d]);
    }
    stat.write(record, sizeof(record));
}

// Probabilities that sum far from 1, or instances outside the box, give an
// expected position that the query program takes for a record of another
// index.
inline void requireExpectedWithinBox(long i, const float* mean, const float* low,
                                     const float* high) {
    bool within = expectedWithinBox(mean, low, high);
    nameObject(within, i,
               "expected position outside the object's box (do its probabilities sum to 1?)");
    CHECK(within && "expected position outside the object's box");
}

#endif

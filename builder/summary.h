// The summary record of one object in global_STAT: DIM floats of expected
// position, then DIM floats of variance, little-endian, no header.
#ifndef BUILDER_SUMMARY_H
#define BUILDER_SUMMARY_H

#include <fstream>

#include "bytes.h"
#include "rectangle.h"

inline void writeSummary(std::ofstream& stat, const float* mean, const float* var) {
    char record[8 * DIM];
    for (int d = 0; d < DIM; ++d) {
        putFloat(record + 4 * d, mean[d]);
        putFloat(record + 4 * (DIM + d), var[d]);
    }
    stat.write(record, sizeof(record));
}

#endif

// The builder's CGroup, the object writer: one distribution template of
// the synthetic-data mode (the instances' offsets and probabilities) and
// the writer of every object placed from it. The query program's CGroup,
// the uncertain object that is read back, is another class (query/group.h).
#ifndef BUILDER_GROUP_H
#define BUILDER_GROUP_H

#include <ostream>

#include "rectangle.h"

class CGroup {
public:
    long m_nIns;
    float* m_ins;  // owned: per instance DIM offsets, then the probability
    float m_mean[DIM];  // of the object written last
    float m_var[DIM];   // of the object written last
    // The bounding box of the last object's instances, from the same float
    // sums as the instances themselves (empty without instances).
    float m_low[DIM], m_high[DIM];
    static char m_path[128];  // the index directory

    explicit CGroup(long n);
    ~CGroup();
    CGroup(const CGroup&) = delete;
    CGroup& operator=(const CGroup&) = delete;

    // This template placed at centre as object i: its box, expected
    // position and variance (m_low, m_high, m_mean, m_var). Refuses an
    // object that cannot be written, and writes nothing.
    void place(const float* centre, long i);

    // Writes object i, this template placed at centre: its instance tree
    // "<m_path>/<i>" and its summary record, appended to stat.
    void createObj(float* centre, long i, std::ostream& stat);
};

#endif

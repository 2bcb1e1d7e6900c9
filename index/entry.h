// An R-tree entry: a box with an identifier, the number of data entries
// below it and their summed weight. Data entries carry the negated data
// identifier (m_id < 0); nodes carry 0 or their block number.
//
// The library is built in two flavours: the query program's entries own a
// GINFO record (INDEX_QUERY defined); the builder's carry a node summary
// block that type-0 pages store.
#ifndef INDEX_ENTRY_H
#define INDEX_ENTRY_H

#include <cstddef>

#include "rectangle.h"
#ifdef INDEX_QUERY
#include "ginfo.h"
#endif

class CEntry {
public:
    long m_id = 0;
    CRectangle* m_mbr = NULL;  // owned
    long m_num = 0;
    float m_p = 0;
#ifdef INDEX_QUERY
    GINFO* m_info = NULL;  // owned
#else
    // Node summary block: weighted mean of the lower corners below, and the
    // weighted mean distance and squared distance from it.
    float m_exp[DIM] = {};
    float m_expDist = 0;
    float m_expSqDist = 0;
#endif

    CEntry() {}
    CEntry(const CEntry&) = delete;
    CEntry& operator=(const CEntry&) = delete;
    virtual ~CEntry();

    CRectangle* getRect() { return m_mbr; }
};

#endif

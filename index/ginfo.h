// The query program's summary record of an object or a node of the global
// tree: 3 x DIM + 2 floats. For an object expLow == expHigh is its expected
// position; for a node they bound the expected positions below it.
#ifndef INDEX_GINFO_H
#define INDEX_GINFO_H

struct GINFO {
    float expLow[DIM];
    float expHigh[DIM];
    float var[DIM];
    float spare;
    float md;  // candidate ordering key
};

#endif

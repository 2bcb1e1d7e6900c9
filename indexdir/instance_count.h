// Every object of an index holds at least one instance: the marginal
// pre-test and the exact dominance test are defined for no other, and the
// box of an empty object would prune every object it covers. The builder
// refuses to write such an object, the query program to read one.
#ifndef INDEXDIR_INSTANCE_COUNT_H
#define INDEXDIR_INSTANCE_COUNT_H

#include "check.h"

inline void requireInstances(long id, long count) {
    if (count < 1) checkNote("object %ld holds no instances", id);
    CHECK(count >= 1 && "an object without instances");
}

#endif

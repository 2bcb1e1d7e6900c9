// A build writes global last: a directory without it holds no index. The
// global of an earlier build in the same directory goes before the first
// file of the new index is written, so that a build that fails on the way
// leaves no directory that passes for a complete index.
#ifndef BUILDER_EARLIER_INDEX_H
#define BUILDER_EARLIER_INDEX_H

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "check.h"

inline void removeEarlierGlobal(const char* dir) {
    char path[128];
    std::snprintf(path, sizeof(path), "%s/global", dir);
    // A missing global, or a missing directory, leaves nothing to remove.
    bool gone = unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR;
    CHECK(gone && "the global of an earlier build cannot be removed");
}

#endif

// A build writes global last: a directory without it holds no index. The
// global of an earlier build in the same directory goes before the first
// file of the new index is written, so that a build that fails on the way
// leaves no directory that passes for a complete index.
#ifndef BUILDER_EARLIER_INDEX_H
#define BUILDER_EARLIER_INDEX_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "check.h"

// Held by a build from its first write to its last: two builds writing one
// directory at once would leave an index mixed from both. The lock is on
// the directory itself, so that the index gains no file, and it goes with
// the process however the build ends.
class COutputDirectoryLock {
public:
    explicit COutputDirectoryLock(const char* dir)
        : m_fd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A missing directory, or a file in its place, is reported where
        // the build first opens a file there.
        if (m_fd < 0 || flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
        // Only a lock held elsewhere refuses: a file system that takes no
        // such lock (NFS on a directory) leaves the build as it was.
        bool outputDirectoryNotBeingWrittenByAnotherBuild = errno != EWOULDBLOCK;
        CHECK(outputDirectoryNotBeingWrittenByAnotherBuild &&
              "output directory is being written by another build");
    }
    ~COutputDirectoryLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    COutputDirectoryLock(const COutputDirectoryLock&) = delete;
    COutputDirectoryLock& operator=(const COutputDirectoryLock&) = delete;

private:
    int m_fd;
};

inline void removeEarlierGlobal(const char* dir) {
    char path[128];
    std::snprintf(path, sizeof(path), "%s/global", dir);
    // A missing global, or a missing directory, leaves nothing to remove.
    bool gone = unlink(path) == 0 || errno == ENOENT || errno == ENOTDIR;
    CHECK(gone && "the global of an earlier build cannot be removed");
}

#endif

// The build's lock of its output directory (directory_lock.h), held from
// its first write to its last.
#ifndef INDEXDIR_OUTPUT_LOCK_H
#define INDEXDIR_OUTPUT_LOCK_H

#include "check.h"
#include "directory_lock.h"

class COutputDirectoryLock {
public:
    explicit COutputDirectoryLock(const char* dir) : m_lock(dir, true) {
        // A file system that takes no such lock leaves the build unlocked.
        bool outputDirectoryNotBeingReadByAQuery =
            m_lock.state() != CDirectoryLock::READ_BY_QUERIES;
        CHECK(outputDirectoryNotBeingReadByAQuery && "output directory is being read by a query");
        bool outputDirectoryNotBeingWrittenByAnotherBuild =
            m_lock.state() != CDirectoryLock::WRITTEN_BY_BUILD;
        CHECK(outputDirectoryNotBeingWrittenByAnotherBuild &&
              "output directory is being written by another build");
    }

    int fd() const { return m_lock.fd(); }

private:
    CDirectoryLock m_lock;
};

#endif

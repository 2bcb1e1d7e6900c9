// The lock of an index directory: shared by the queries that read the
// index, exclusive for the build that writes it, so that a query never
// reads files of two indexes and two builds never mix theirs. It is an
// flock on a descriptor of the directory itself: the index gains no file,
// a read-only directory takes it, and it goes with the process however the
// process ends.
#ifndef INDEXDIR_DIRECTORY_LOCK_H
#define INDEXDIR_DIRECTORY_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check.h"

class CDirectoryLock {
public:
    enum State {
        TAKEN,             // ours until the object goes
        NO_DIRECTORY,      // missing, or a file in its place
        NOT_SUPPORTED,     // a file system without such locks (NFS on a directory)
        READ_BY_QUERIES,   // others hold it shared
        WRITTEN_BY_BUILD,  // another holds it exclusive
    };

    // Never waits. A directory that cannot be opened for reading cannot be
    // locked, and is refused.
    CDirectoryLock(const char* dir, bool exclusive)
        : m_fd(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd < 0) {
            // Reported where the program first opens a file there.
            if (errno == ENOENT || errno == ENOTDIR) return;
            checkNote("cannot open %s to lock it: %s", dir, std::strerror(errno));
            const bool directoryReadable = false;
            CHECK(directoryReadable && "a directory that cannot be read cannot be locked");
        }
        if (flock(m_fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            m_state = TAKEN;
        } else if (errno != EWOULDBLOCK) {
            m_state = NOT_SUPPORTED;
        } else {
            // Only queries share it: a shared lock that we can take tells
            // them from a build.
            bool shared = exclusive && flock(m_fd, LOCK_SH | LOCK_NB) == 0;
            m_state = shared ? READ_BY_QUERIES : WRITTEN_BY_BUILD;
        }
    }
    ~CDirectoryLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CDirectoryLock(const CDirectoryLock&) = delete;
    CDirectoryLock& operator=(const CDirectoryLock&) = delete;

    State state() const { return m_state; }
    int fd() const { return m_fd; }  // -1 without a directory

private:
    int m_fd;
    State m_state = NO_DIRECTORY;
};

#endif

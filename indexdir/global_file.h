// global makes a directory an index: the query program reads it first, and
// a directory without it is refused. So it appears only whole. The build
// writes it as global.tmp and renames it once every file of the index is
// on the disk: after a failure, or a crash of the machine, the directory
// holds either a complete index or no global. An earlier global goes before
// the first file of the new index is written.
#ifndef INDEXDIR_GLOBAL_FILE_H
#define INDEXDIR_GLOBAL_FILE_H

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "check.h"
#include "filestream.h"

class CGlobalFile {
public:
    explicit CGlobalFile(const char* dir) {
        std::snprintf(m_path, sizeof(m_path), "%s/global", dir);
        std::snprintf(m_temp, sizeof(m_temp), "%s/global.tmp", dir);
    }
    CGlobalFile(const CGlobalFile&) = delete;
    CGlobalFile& operator=(const CGlobalFile&) = delete;

    char* path() { return m_path; }
    char* tempPath() { return m_temp; }  // where the tree is saved

    // Under the output lock, before the build writes anything.
    void removeEarlier() {
        removeBeforeWriting(m_path);
        checkRemoveOnFailure(m_temp);
    }

    // After the tree is saved to tempPath() and every other file is closed;
    // dirFd is a descriptor of the output directory.
    void publish(int dirFd) {
        // One flush of the file system costs less than one per file.
        bool flushed = dirFd >= 0 && syncfs(dirFd) == 0;
        if (!flushed) checkNote("cannot flush %s to disk: %s", m_temp, std::strerror(errno));
        CHECK(flushed && "the index did not reach the disk whole");
        bool renamed = std::rename(m_temp, m_path) == 0;
        if (!renamed) checkNote("cannot rename %s: %s", m_temp, std::strerror(errno));
        CHECK(renamed && "the index did not reach the disk whole");
        // A rename lost in a crash leaves no global: refused, not wrong.
        checkRemoveOnFailure(NULL);
    }

private:
    char m_path[128];
    char m_temp[128];
};

#endif

// The steps around the writing of the objects, the same in both modes and
// in one order. Before begin() the build has read and checked its inputs
// whole, so that a refused input leaves the earlier index as it was;
// begin() refuses an input that is a file the build writes, then locks the
// output directory and removes the earlier global; the build then creates
// global_STAT, and finish() closes it, saves the global tree and publishes
// it.
#ifndef BUILDER_INDEX_OUTPUT_H
#define BUILDER_INDEX_OUTPUT_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "check.h"
#include "filestream.h"
#include "global_file.h"
#include "output_lock.h"
#include "rtree.h"

// Whether the build writes a file of this name: global, global.tmp,
// global_STAT, or the decimal number of one of its count objects.
inline bool isBuildFileName(const char* name, long count) {
    if (!std::strcmp(name, "global") || !std::strcmp(name, "global.tmp") ||
        !std::strcmp(name, "global_STAT"))
        return true;
    if (name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1] != '\0')) return false;
    char* end = NULL;
    errno = 0;
    long i = std::strtol(name, &end, 10);
    return *end == '\0' && errno == 0 && i < count;
}

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Ends the run when the input at inPath is the file at a name of dir that
// a build of count objects writes: writing there would lose it. Files
// compare by device and inode, so any spelling of the path and any link to
// the file or the directory counts.
inline void refuseInputWrittenOver(const char* inPath, const char* dir, long count) {
    struct stat input, here;
    if (!inPath || stat(inPath, &input) != 0 || stat(dir, &here) != 0) return;  // reported where opened
    std::string name;
    if (input.st_nlink == 1) {
        // Its one name is where its resolved path says.
        char real[PATH_MAX];
        if (!realpath(inPath, real)) return;
        char* slash = std::strrchr(real, '/');
        name = slash + 1;
        *slash = '\0';
        struct stat parent;
        if (!isBuildFileName(name.c_str(), count) || stat(*real ? real : "/", &parent) != 0 ||
            !sameFile(parent, here))
            name.clear();
    } else if (DIR* d = opendir(dir)) {
        // More names than one: any of them may be in the output directory.
        while (dirent* e = readdir(d)) {
            struct stat st;
            if (isBuildFileName(e->d_name, count) &&
                fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameFile(st, input)) {
                name = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    bool inputNotWrittenOver = name.empty();
    if (!inputNotWrittenOver)
        checkNote("the input %s is the file %s/%s, which this build writes: keep the inputs "
                  "out of the output directory",
                  inPath, dir, name.c_str());
    CHECK(inputNotWrittenOver && "an input is a file that the build writes");
}

class CIndexOutput {
public:
    explicit CIndexOutput(const char* dir) : m_global(dir) {
        std::snprintf(m_dir, sizeof(m_dir), "%s", dir);
        std::snprintf(m_statPath, sizeof(m_statPath), "%s/global_STAT", dir);
    }
    CIndexOutput(const CIndexOutput&) = delete;
    CIndexOutput& operator=(const CIndexOutput&) = delete;

    char* globalPath() { return m_global.path(); }
    char* treePath() { return m_global.tempPath(); }  // where the global tree is saved
    char* statPath() { return m_statPath; }

    // The inputs' paths and the number of objects. The caller then creates
    // global_STAT.
    void begin(std::initializer_list<const char*> inputs, long count) {
        for (const char* in : inputs) refuseInputWrittenOver(in, m_dir, count);
        m_lock.reset(new COutputDirectoryLock(m_dir));
        m_global.removeEarlier();
    }

    // Once every object is written and the inputs are closed.
    void finish(CFileStream& ofile, CRTree* globalTree) {
        ofile.close();
        // A short global_STAT (disk full) must not be followed by a global.
        CHECK(!ofile.fail() && "global_STAT was not written whole");
        globalTree->saveTree();
        m_global.publish(m_lock->fd());
    }

private:
    char m_dir[128];
    char m_statPath[128];
    CGlobalFile m_global;
    std::unique_ptr<COutputDirectoryLock> m_lock;
};

#endif

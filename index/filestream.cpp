#include "filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check.h"

void removeBeforeWriting(const char* name) {
    if (unlink(name) == 0 || errno == ENOENT || errno == ENOTDIR) return;
    int reason = errno;
    // A read-only file system refuses the unlink even of a missing name:
    // the open that follows gives the reason.
    struct stat st;
    bool gone = lstat(name, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (!gone) checkNote("cannot remove %s: %s", name, std::strerror(reason));
    CHECK(gone && "a file at a name to be written cannot be removed");
}

namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Opens name for reading without waiting: O_NONBLOCK makes the open of a
// FIFO return at once.
int openNow(const char* name) { return ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }

// Whether the file open at fd is a regular file (or a directory, when
// they pass); if not, a line names the path and what it is.
bool isRegular(int fd, const char* name, bool directoryPasses) {
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || (directoryPasses && S_ISDIR(st.st_mode)))
        return true;
    checkNote("%s: %s, not a regular file", name, kindOf(st.st_mode));
    return false;
}

}  // namespace

bool isRegularFileOrMissing(const char* path) {
    int fd = openNow(path);
    if (fd < 0) return true;
    bool regular = isRegular(fd, path, false);
    ::close(fd);
    return regular;
}

void CFileStream::open(const char* name, std::ios::openmode mode, bool checkKind) {
    int fd = -1;
    if (mode & std::ios::out) {
        removeBeforeWriting(name);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } else {
        fd = openNow(name);
    }
    if (fd < 0) {
        setstate(std::ios::failbit);
        return;
    }
    if (!(mode & std::ios::out) && checkKind) {
        bool readable = isRegular(fd, name, true);
        if (!readable) ::close(fd);
        // O_NONBLOCK stays: it changes nothing for a regular file.
        CHECK(readable && "a file to be read must be a regular file");
    }
    // The file is new: no truncation is asked of the C library.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf(
        new __gnu_cxx::stdio_filebuf<char>(fd, mode & ~std::ios::trunc));
    if (!buf->is_open()) {
        ::close(fd);
        setstate(std::ios::failbit);
        return;
    }
    rdbuf(buf.get());  // clears the state, as a successful fstream open does
    m_buf.swap(buf);
}

void CFileStream::close() {
    // The buffer stays attached: a stream without one reads as bad.
    if (!m_buf || !m_buf->close()) setstate(std::ios::failbit);
}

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

void CFileStream::open(const char* name, std::ios::openmode mode) {
    int fd = -1;
    if (mode & std::ios::out) {
        removeBeforeWriting(name);
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } else {
        fd = ::open(name, O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        setstate(std::ios::failbit);
        return;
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

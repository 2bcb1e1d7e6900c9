#include "filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    std::unique_ptr<CFdBuf> buf(new CFdBuf(fd, (mode & std::ios::out) != 0));
    rdbuf(buf.get());  // clears the state, as a successful fstream open does
    m_buf.swap(buf);
}

void CFileStream::close() {
    // The buffer stays attached: a stream without one reads as bad.
    if (!m_buf || !m_buf->close()) setstate(std::ios::failbit);
}

namespace {
const size_t kBufferBytes = 8192;
}

CFdBuf::CFdBuf(int fd, bool write) : m_fd(fd), m_write(write), m_buf(kBufferBytes) {
    char* b = m_buf.data();
    if (m_write)
        setp(b, b + m_buf.size());
    else
        setg(b, b, b);
}

CFdBuf::~CFdBuf() { close(); }

bool CFdBuf::close() {
    if (m_fd < 0) return false;
    bool ok = !m_write || flushOut();
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    // Loaded objects keep their closed streams: a closed one keeps no buffer.
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    std::vector<char>().swap(m_buf);
    return ok;
}

long long CFdBuf::readInto(char* to, long long n) {
    for (;;) {
        ssize_t got = ::read(m_fd, to, size_t(n));
        if (got >= 0) {
            m_offset += got;
            return got;
        }
        // A FIFO opened without waiting has nothing to give: that is an end.
        if (errno != EINTR) return 0;
    }
}

CFdBuf::int_type CFdBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (m_fd < 0 || m_write) return traits_type::eof();
    char* b = m_buf.data();
    long long got = readInto(b, (long long)m_buf.size());
    setg(b, b, b + got);
    return got > 0 ? traits_type::to_int_type(*b) : traits_type::eof();
}

std::streamsize CFdBuf::xsgetn(char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize held = egptr() - gptr();
        if (held > 0) {
            std::streamsize take = std::min(held, n - done);
            std::memcpy(s + done, gptr(), size_t(take));
            gbump(int(take));
            done += take;
        } else if (n - done >= std::streamsize(m_buf.size())) {
            // Large reads skip the buffer.
            if (m_fd < 0 || m_write) break;
            setg(m_buf.data(), m_buf.data(), m_buf.data());
            long long got = readInto(s + done, n - done);
            if (got == 0) break;
            done += got;
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

bool CFdBuf::flushOut() {
    const char* from = pbase();
    while (from < pptr()) {
        ssize_t put = ::write(m_fd, from, size_t(pptr() - from));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        m_offset += put;
    }
    setp(m_buf.data(), m_buf.data() + m_buf.size());
    return true;
}

CFdBuf::int_type CFdBuf::overflow(int_type c) {
    if (m_fd < 0 || !m_write || !flushOut()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CFdBuf::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (m_fd < 0 || !m_write || !flushOut()) break;
            continue;
        }
        std::streamsize take = std::min(room, n - done);
        std::memcpy(pptr(), s + done, size_t(take));
        pbump(int(take));
        done += take;
    }
    return done;
}

int CFdBuf::sync() {
    if (m_fd < 0) return -1;
    return !m_write || flushOut() ? 0 : -1;
}

CFdBuf::pos_type CFdBuf::seekTo(long long offset, int whence) {
    if (m_write && !flushOut()) return pos_type(off_type(-1));
    off_t at = ::lseek(m_fd, off_t(offset), whence);
    if (at < 0) return pos_type(off_type(-1));
    m_offset = at;
    if (!m_write) setg(m_buf.data(), m_buf.data(), m_buf.data());
    return pos_type(off_type(at));
}

CFdBuf::pos_type CFdBuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) {
    if (m_fd < 0) return pos_type(off_type(-1));
    // Where the stream stands: the descriptor's offset less what is
    // buffered ahead of the reader, or plus what waits to be written.
    long long here = m_write ? m_offset + (pptr() - pbase()) : m_offset - (egptr() - gptr());
    if (dir == std::ios::end) return seekTo(off, SEEK_END);
    long long to = dir == std::ios::cur ? here + off : (long long)off;
    if (to == here) return pos_type(off_type(to));
    // Within the bytes read: no system call.
    if (!m_write && to >= m_offset - (egptr() - eback()) && to <= m_offset) {
        setg(eback(), egptr() - (m_offset - to), egptr());
        return pos_type(off_type(to));
    }
    return seekTo(to, SEEK_SET);
}

CFdBuf::pos_type CFdBuf::seekpos(pos_type pos, std::ios::openmode which) {
    return seekoff(off_type(pos), std::ios::beg, which);
}

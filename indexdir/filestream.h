// A file stream on a descriptor that we open ourselves, so that the flags
// of the open are ours: a file opened for writing is always a new file,
// created where nothing stands (O_EXCL) and never through a link
// (O_NOFOLLOW). Otherwise it behaves as std::fstream for the block files
// and the summary file.
#ifndef INDEXDIR_FILESTREAM_H
#define INDEXDIR_FILESTREAM_H

#include <fstream>  // as the stdio buffer brought, for the users of both
#include <istream>
#include <memory>
#include <streambuf>
#include <vector>

// A buffered stream buffer on a file descriptor, one direction only. No
// C stdio stream stands between it and the system: one would ask the
// descriptor's flags again at every open. A seek within the bytes that it
// holds moves in them without a system call.
class CFdBuf : public std::streambuf {
public:
    CFdBuf(int fd, bool write);
    ~CFdBuf() override;
    CFdBuf(const CFdBuf&) = delete;
    CFdBuf& operator=(const CFdBuf&) = delete;

    bool is_open() const { return m_fd >= 0; }
    // Writes what is buffered and closes; false when either fails.
    bool close();

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios::openmode which) override;

private:
    bool flushOut();
    long long readInto(char* to, long long n);
    pos_type seekTo(long long offset, int whence);

    int m_fd;
    bool m_write;
    std::vector<char> m_buf;
    // The file offset of the descriptor: of egptr() when reading, of
    // pbase() when writing.
    long long m_offset = 0;
};

class CFileStream : public std::iostream {
public:
    CFileStream() : std::iostream(nullptr) {}
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // With std::ios::out, removes what stands at the name first
    // (removeBeforeWriting), then creates the file. A failed open sets
    // failbit and leaves errno to the caller's message. Opening for reading
    // never waits (O_NONBLOCK), and what is opened must be a regular file:
    // a FIFO, a device or a socket is refused, after a line naming the path
    // and what stands there; a directory opens, and reads as an empty file.
    // A reopen of a file checked when it was first opened may skip the
    // check (an fstat) with checkKind false; it still never waits.
    void open(const char* name, std::ios::openmode mode, bool checkKind = true);
    bool is_open() const { return m_buf && m_buf->is_open(); }
    // Sets failbit when the buffered bytes cannot be written or the
    // system's close reports an error (a failed write on NFS).
    void close();

private:
    std::unique_ptr<CFdBuf> m_buf;
};

// Removes what stands at a file name before a new file is written there.
// Nothing there is no failure; something there that cannot be removed ends
// the run with the path and the system's reason.
void removeBeforeWriting(const char* name);

// Whether the file at path is a regular file, learnt without blocking:
// opening a FIFO for reading waits for a writer. A path that does not open
// passes, for the open that follows to report it with the system's reason.
// When it fails, a line before the failure message names the path and
// what stands there. Checked before a CFileStream open, it lets the
// refusal say which input it is; the open still refuses what replaced the
// file in between.
bool isRegularFileOrMissing(const char* path);

#endif

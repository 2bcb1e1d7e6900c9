/*
 * Runs programs as child processes and gives tests their scratch space, file access and
 * little-endian encoding. Temporary directories and the captured output of children lie below one
 * root directory, made during static initialisation and removed by the process that made it.
 * runProgram forks, points the child's standard streams at unlinked files, waits, and then reads
 * those files back into a RunResult.
 */
#include "process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

namespace {

// Every temporary folder of a test program lies below one root under
// $TMPDIR, which the process that made it removes when it ends. Death-test
// children end without destructors: a forked one shares the root, a
// threadsafe one (a new process) finds it in the environment, and neither
// removes it.
const char kRootVariable[] = "TESTS_TEMP_ROOT";

class TempRoot {
public:
    TempRoot() {
        if (const char* inherited = std::getenv(kRootVariable)) {
            // "<pid>:<path>", taken only from the parent that made it.
            char* rest = nullptr;
            // strtol stops at the colon, so for "4711:/tmp/tests-ab12cd" pid is 4711 and rest + 1
            // is the path. A value left by any process but the direct parent fails the test below,
            // and a new root is made.
            long pid = std::strtol(inherited, &rest, 10);
            struct stat st;
            if (*rest == ':' && pid == long(getppid()) && stat(rest + 1, &st) == 0 &&
                S_ISDIR(st.st_mode)) {
                // m_owner stays -1, which matches no process id, so the destructor leaves an
                // inherited root in place.
                m_path = rest + 1;
                return;
            }
        }
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/tests-XXXXXX";
        // mkdtemp replaces the X's in place, which is why name must be a writable string.
        if (!mkdtemp(&name[0])) {
            std::perror(name.c_str());
            std::abort();
        }
        // Tests that run programs as another user reach their folders.
        chmod(name.c_str(), 0711);
        m_path = name;
        m_owner = getpid();
        setenv(kRootVariable, (std::to_string(m_owner) + ":" + m_path).c_str(), 1);
    }
    ~TempRoot() {
        std::error_code ec;
        // A forked child holds a copy of this object with the same m_owner, but its own pid
        // differs, so it removes nothing. The error_code overload keeps failures from throwing out
        // of a destructor.
        if (m_owner == getpid()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    pid_t m_owner = -1;
};

const std::string& tempRoot() {
    // Built on first use, so a TempDir made during another unit's static initialisation finds the
    // root ready.
    static TempRoot root;
    return root.path();
}

// Made before main, so that every death-test child shares it.
[[maybe_unused]] const bool g_rootMade = !tempRoot().empty();

std::string slurpFd(int fd) {
    std::string s;
    // The child wrote through duplicates of this descriptor, which share one file offset, so
    // reading has to start with a rewind.
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

int tempFd() {
    std::string name = tempRoot() + "/test-out-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // The name goes at once, but the file lives until its last descriptor closes, so nothing is
    // left behind even if the test dies.
    unlink(name.c_str());
    return fd;
}

}  // namespace

std::string binPath(const std::string& name) { return std::string(BIN_DIR) + "/" + name; }
std::string sourcePath(const std::string& rel) { return std::string(SOURCE_DIR) + "/" + rel; }

RunResult runProgram(const std::vector<std::string>& args, long long fileSizeLimit) {
    // Output goes to files, not pipes, so a chatty child never blocks.
    int outFd = tempFd(), errFd = tempFd();
    std::string prog = args.at(0);
    if (prog.find('/') == std::string::npos) prog = binPath(prog);
    pid_t pid = fork();
    if (pid == 0) {
        // A child that reads standard input gets end of file at once instead of waiting on the
        // terminal.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (fileSizeLimit > 0) {
            struct rlimit rl = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &rl);
            // An ignored signal stays ignored across execv, as does the limit set above.
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(prog.c_str()));
        for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        // Reached when execv fails, and seen by the caller as status 127. _exit skips the exit
        // handlers and stdio buffers copied from the test program.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    RunResult r;
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    // Read after waitpid, when the child has finished writing.
    r.out = slurpFd(outFd);
    r.err = slurpFd(errFd);
    close(outFd);
    close(errFd);
    return r;
}

TempDir::TempDir() {
    std::string name = tempRoot() + "/test-dir-XXXXXX";
    if (!mkdtemp(&name[0])) throw std::runtime_error("mkdtemp failed");
    m_path = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // For a missing or empty file nothing is inserted and the result is "".
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Keeps a last line that has no newline, and adds none after a final newline: "a\n\nb" gives
    // "a", "" and "b", while "a\n" gives just "a".
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void putInt32(std::string& buf, int v) {
    // Shifting an unsigned value keeps negative numbers well defined: -2 becomes the bytes fe ff
    // ff ff.
    unsigned u = unsigned(v);
    for (int i = 0; i < 4; ++i) buf += char((u >> (8 * i)) & 0xff);
}

void putFloat(std::string& buf, float v) {
    unsigned u;
    // Copies the bit pattern, not the value: 1.0f is stored as 00 00 80 3f.
    std::memcpy(&u, &v, 4);
    putInt32(buf, int(u));
}

int getInt32(const std::string& buf, size_t offset) {
    unsigned u = 0;
    // The cast to unsigned char stops a byte such as 0xff from being sign-extended over the higher
    // bytes. at() throws when the four bytes run past the end.
    for (int i = 0; i < 4; ++i) u |= unsigned((unsigned char)buf.at(offset + i)) << (8 * i);
    return int(u);
}

float getFloat(const std::string& buf, size_t offset) {
    unsigned u = unsigned(getInt32(buf, offset));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

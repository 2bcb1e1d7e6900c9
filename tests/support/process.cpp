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

std::string slurpFd(int fd) {
    std::string s;
    lseek(fd, 0, SEEK_SET);
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

int tempFd() {
    char name[] = "/tmp/test-out-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    unlink(name);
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
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (fileSizeLimit > 0) {
            struct rlimit rl = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &rl);
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(prog.c_str()));
        for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    RunResult r;
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.out = slurpFd(outFd);
    r.err = slurpFd(errFd);
    close(outFd);
    close(errFd);
    return r;
}

TempDir::TempDir() {
    char name[] = "/tmp/test-dir-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    m_path = name;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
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
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

void putInt32(std::string& buf, int v) {
    unsigned u = unsigned(v);
    for (int i = 0; i < 4; ++i) buf += char((u >> (8 * i)) & 0xff);
}

void putFloat(std::string& buf, float v) {
    unsigned u;
    std::memcpy(&u, &v, 4);
    putInt32(buf, int(u));
}

int getInt32(const std::string& buf, size_t offset) {
    unsigned u = 0;
    for (int i = 0; i < 4; ++i) u |= unsigned((unsigned char)buf.at(offset + i)) << (8 * i);
    return int(u);
}

float getFloat(const std::string& buf, size_t offset) {
    unsigned u = unsigned(getInt32(buf, offset));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

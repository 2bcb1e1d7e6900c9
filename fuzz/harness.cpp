/*
 * Lets one process run many fuzzed inputs without one leaking into the next. A ScratchDir holds
 * the files written for an input and can be emptied between inputs. A DescriptorGuard lists the
 * open descriptors before a run and closes the new ones after it. Console output is sent to sinks
 * that accept everything.
 */
#include "harness.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>

const char FILE_SEPARATOR[] = "#@FILE@#";

namespace {

std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* d = opendir("/proc/self/fd");
    if (d == NULL) return fds;
    // The listing holds a descriptor of its own, which closedir ends; it is left out so that the
    // result names none that is already closed.
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd != own) fds.push_back(fd);
    }
    closedir(d);
    std::sort(fds.begin(), fds.end());
    return fds;
}

class NullBuffer : public std::streambuf {
protected:
    // Returning EOF would mean failure, so a call with EOF, which carries no character, answers 0.
    // The stream thus stays good, as checkReportWritten requires.
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

ScratchDir::ScratchDir(const std::string& name) {
    // tmpfs when there is one: the targets write files for every input.
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps fuzzers running side by side out of each other's files.
    m_path = std::string(base) + "/fuzz-" + name + "-" + std::to_string(getpid());
    mkdir(m_path.c_str(), 0755);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void ScratchDir::empty() const {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(m_path, ignored))
        std::filesystem::remove_all(e.path(), ignored);
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void writeBytes(const std::string& path, const std::string& bytes) {
    writeBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// n separators give n + 1 files: "a#@FILE@#b" gives "a" and "b", and an empty input gives one
// empty file.
std::vector<std::string> splitFiles(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> files;
    const size_t sepLength = std::strlen(FILE_SEPARATOR);
    size_t from = 0;
    for (;;) {
        size_t at = all.find(FILE_SEPARATOR, from);
        if (at == std::string::npos) break;
        files.push_back(all.substr(from, at - from));
        from = at + sepLength;
    }
    files.push_back(all.substr(from));
    return files;
}

DescriptorGuard::DescriptorGuard() : m_before(openDescriptors()) {}

DescriptorGuard::~DescriptorGuard() {
    // The binary search relies on openDescriptors returning its list sorted.
    for (int fd : openDescriptors())
        if (!std::binary_search(m_before.begin(), m_before.end(), fd)) close(fd);
}

void silenceConsole() {
    // Static, because the streams keep the pointer after this function returns.
    static NullBuffer sink;
    std::cout.rdbuf(&sink);
    std::cerr.rdbuf(&sink);
    // brask's timing line is printed with fprintf; the fuzzer's own reports
    // keep the real standard error, which it captured at start.
    static FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull != NULL) {
        stdout = devNull;
        stderr = devNull;
    }
}

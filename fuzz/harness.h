// Shared pieces of the fuzz targets: a scratch directory for the files that
// the programs read and write, the input split into files, and the cleanup
// of what a refused input leaves behind.
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"

// A directory of its own for this process, emptied before every input and
// removed when the process ends.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    void empty() const;

private:
    std::string m_path;
};

void writeBytes(const std::string& path, const uint8_t* data, size_t size);
void writeBytes(const std::string& path, const std::string& bytes);

// The files of one input, cut at every FILE_SEPARATOR.
extern const char FILE_SEPARATOR[];
std::vector<std::string> splitFiles(const uint8_t* data, size_t size);

// A refused input throws from deep inside the code and so leaves streams
// open; closing what was opened during one input keeps the process from
// running out of descriptors.
class DescriptorGuard {
public:
    DescriptorGuard();
    ~DescriptorGuard();

private:
    std::vector<int> m_before;
};

// Runs f; a refusal (a failed CHECK) is the expected end of a bad input.
template <class F>
void refusing(F f) {
    try {
        f();
    } catch (const CheckFailure&) {
    }
}

// The programs report a lot on the console; the fuzzer needs none of it.
void silenceConsole();

#endif

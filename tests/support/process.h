// Test helpers that know no DIM: running a program as a child, temporary
// directories and whole-file reads and writes.
#ifndef TESTS_PROCESS_H
#define TESTS_PROCESS_H

#include <string>
#include <vector>

struct RunResult {
    int status = -1;   // exit status, or -1 when the child died of a signal
    int signal = 0;    // the signal that ended it, if any
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs args[0] with the arguments args[1..], no standard input, and waits.
// A name without a slash is looked up in BIN_DIR. Optional limits apply to
// the child only: fileSizeLimit in bytes (RLIMIT_FSIZE; 0 means none).
RunResult runProgram(const std::vector<std::string>& args,
                     long long fileSizeLimit = 0);

// Path of a program of the build, e.g. binPath("brask-d3").
std::string binPath(const std::string& name);
// Path below the source tree, e.g. sourcePath("data/sample/centres.txt").
std::string sourcePath(const std::string& rel);

// A fresh empty directory below $TMPDIR (or /tmp), removed with its
// contents when the object goes, or when the test program ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string readFile(const std::string& path);  // whole file; "" if missing
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Splits text into lines (without their line ends).
std::vector<std::string> splitLines(const std::string& text);

// Little-endian encoders for building binary inputs.
void putInt32(std::string& buf, int v);
void putFloat(std::string& buf, float v);
int getInt32(const std::string& buf, size_t offset);
float getFloat(const std::string& buf, size_t offset);

#endif

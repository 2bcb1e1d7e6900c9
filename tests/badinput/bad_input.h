// Bad inputs of both programs, end to end: the shared inputs, runs and
// checks of builder_input_test.cpp, damaged_index_test.cpp and
// environment_test.cpp. A refused run ends with status 3 and the failure
// message of its check, never with a signal or a sanitizer report.
#ifndef TESTS_BAD_INPUT_H
#define TESTS_BAD_INPUT_H

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>

#include "builder_files.h"
#include "check.h"

inline std::string zorv(int dim = DIM) { return binPath("x_zorv-d" + std::to_string(dim)); }
inline int otherDim() { return DIM == 2 ? 3 : 2; }

// Bytes with the high bit set: no number, no blank, and as words of a
// binary file negative integers.
inline std::string garbage(size_t n) {
    std::string s;
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += char(0x80 | (x & 0x7f));
    }
    return s;
}

inline std::string cut(const std::string& s, size_t keep) { return s.substr(0, keep); }

// The expected end of a refused run: the last line of standard error is
// "<program>: <source>:<line>: <function>: Assertion `<expr>' failed."
struct Refusal {
    std::string expr;
    std::string source;  // e.g. "builder/brask.cpp"
};

inline void expectRefused(const RunResult& r, const std::string& program, const Refusal& want) {
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_FALSE(lines.empty());
    // brask's progress stars share the line with the message.
    const std::string& last = lines.back();
    std::string head = program + ": " + want.source + ":";
    std::string tail = ": Assertion `" + want.expr + "' failed.";
    EXPECT_NE(last.find(head), std::string::npos) << last;
    ASSERT_GE(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
}

// Good inputs: template 0 has 20 instances (instance trees of several
// nodes), template 1 three; 100 objects, object 0 below every other one so
// that the query program loads it first; a real-data file of 50 objects.
inline std::vector<Template> goodTemplates() {
    Template many{0, filled(0), filled(1), {}}, few{1, filled(0), filled(2), {}};
    for (int k = 0; k < 20; ++k) {
        std::vector<float> at(DIM);
        for (int d = 0; d < DIM; ++d) at[d] = float((k * (d + 3)) % 11) / 10.0f;
        many.ins.push_back({at, 0.05f});
    }
    few.ins = {{filled(0), 0.25f}, {filled(1), 0.25f}, {filled(2), 0.5f}};
    return {many, few};
}

inline std::vector<std::vector<float>> goodCentres() {
    std::vector<std::vector<float>> cs;
    for (int i = 0; i < 100; ++i) {
        std::vector<float> c(DIM);
        for (int d = 0; d < DIM; ++d) c[d] = i == 0 ? 0.0f : float(10 + (i * (2 * d + 7)) % 97);
        cs.push_back(c);
    }
    return cs;
}

inline std::vector<std::vector<std::vector<float>>> goodObjects() {
    std::vector<std::vector<std::vector<float>>> objects;
    for (int i = 0; i < 50; ++i) {
        std::vector<std::vector<float>> ins;
        for (int k = 0; k <= i % 12; ++k) {
            std::vector<float> at(DIM);
            for (int d = 0; d < DIM; ++d) at[d] = float(i == 0 ? k : 20 + (i * (d + 5) + k) % 83);
            ins.push_back(at);
        }
        objects.push_back(ins);
    }
    return objects;
}

// The inputs of one brask run, good until a row spoils them.
struct Build {
    bool real = false;
    std::string centres = centresFile(goodCentres());
    std::string dist = distFile(goodTemplates());
    std::string realData = realFile(goodObjects());
    std::string out = "out";             // output directory, below the test's directory
    std::vector<std::string> extra = {"1"};  // page size argument (synthetic mode)
    long long fileSizeLimit = 0;  // bytes, set by the test harness
    int shellUlimitKB = 0;        // the same from a shell's ulimit -f, signal not ignored

    std::vector<std::string> args(const TempDir& tmp) const {
        std::vector<std::string> a;
        if (real) {
            writeFile(tmp.file("real.txt"), realData);
            a = {braskReal(), tmp.file("real.txt"), tmp.file(out)};
        } else {
            writeFile(tmp.file("centres.txt"), centres);
            writeFile(tmp.file("dist.bin"), dist);
            a = {brask(), tmp.file("centres.txt"), tmp.file("dist.bin"), tmp.file(out)};
            a.insert(a.end(), extra.begin(), extra.end());
        }
        if (shellUlimitKB == 0) return a;
        std::vector<std::string> shell = {"/bin/bash", "-c",
                                          "ulimit -f " + std::to_string(shellUlimitKB) +
                                              " && exec \"$0\" \"$@\""};
        shell.insert(shell.end(), a.begin(), a.end());
        return shell;
    }
};

// Every file of a directory with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files[e->d_name] = readFile(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

inline void buildGood(const Build& inputs, const TempDir& tmp) {
    Build good;
    good.real = inputs.real;
    mkdir(tmp.file("out").c_str(), 0755);
    RunResult r = runProgram(good.args(tmp));
    ASSERT_EQ(r.status, 0) << r.err;
}

struct BuildRow {
    const char* name;
    std::function<void(Build&)> spoil;
    Refusal refusal;
};

// The line of a query's report that gives the skyline's size; empty when
// the query did not answer.
inline std::string skylineSize(const std::string& dir) {
    RunResult q = runProgram({zorv(), dir});
    EXPECT_EQ(q.signal, 0) << q.err;
    for (const std::string& line : splitLines(q.out))
        if (line.find(" # ZORV SIZE ") != std::string::npos) return q.status == 0 ? line : "";
    return "";
}

// Runs each row's spoilt build over a good index of the same mode and
// checks the refusal. A refused input leaves the earlier index as it was,
// and answering; a build that fails while it writes (a fault of its
// surroundings) must either leave the directory as it was or leave one
// that the query program refuses.
inline void expectBuildsRefused(const std::vector<BuildRow>& rows, bool inputFaults) {
    for (const BuildRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        Build b;
        row.spoil(b);
        buildGood(b, tmp);
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        std::string answer = skylineSize(tmp.file("out"));
        std::vector<std::string> args = b.args(tmp);
        RunResult r = runProgram(args, b.fileSizeLimit);
        expectRefused(r, b.real ? braskReal() : brask(), row.refusal);

        bool unchanged = snapshot(tmp.file("out")) == before;
        if (inputFaults) {
            EXPECT_TRUE(unchanged);
            EXPECT_EQ(skylineSize(tmp.file("out")), answer);
            continue;
        }
        if (unchanged) continue;
        RunResult q = runProgram({zorv(), tmp.file("out")});
        EXPECT_EQ(q.signal, 0) << q.err;
        EXPECT_EQ(q.status, CHECK_EXIT_STATUS) << "the query answered:\n" << q.out;
        EXPECT_EQ(q.out.find(" # ZORV SIZE "), std::string::npos);
    }
}

// Runs f in each mode on good inputs, with their index built in tmp/out.
inline void inBothModes(const std::function<void(const Build&, const TempDir&)>& f) {
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real-data mode" : "synthetic mode");
        TempDir tmp;
        Build b;
        b.real = real;
        buildGood(b, tmp);
        f(b, tmp);
    }
}

inline void replaceFile(const std::string& path, const std::function<std::string(std::string)>& f) {
    writeFile(path, f(readFile(path)));
}

#endif

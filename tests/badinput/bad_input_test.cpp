// Bad inputs of both programs, end to end, one row each: the input, the
// expression and source file of the failure message, and the status. No run
// may end with a signal or a sanitizer report. A build that fails where an
// earlier build left a complete index must either leave the directory as it
// was or leave one that the query program refuses.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>

#include "builder_files.h"
#include "check.h"

namespace {

namespace fs = std::filesystem;

std::string zorv(int dim = DIM) { return binPath("x_zorv-d" + std::to_string(dim)); }
int otherDim() { return DIM == 2 ? 3 : 2; }

// Bytes with the high bit set: no number, no blank, and as words of a
// binary file negative integers.
std::string garbage(size_t n) {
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

std::string cut(const std::string& s, size_t keep) { return s.substr(0, keep); }

// The expected end of a refused run: the last line of standard error is
// "<program>: <source>:<line>: <function>: Assertion `<expr>' failed."
struct Refusal {
    std::string expr;
    std::string source;  // e.g. "builder/brask.cpp"
};

void expectRefused(const RunResult& r, const std::string& program, const Refusal& want) {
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
std::vector<Template> goodTemplates() {
    Template many{0, filled(0), filled(1), {}}, few{1, filled(0), filled(2), {}};
    for (int k = 0; k < 20; ++k) {
        std::vector<float> at(DIM);
        for (int d = 0; d < DIM; ++d) at[d] = float((k * (d + 3)) % 11) / 10.0f;
        many.ins.push_back({at, 0.05f});
    }
    few.ins = {{filled(0), 0.25f}, {filled(1), 0.25f}, {filled(2), 0.5f}};
    return {many, few};
}

std::vector<std::vector<float>> goodCentres() {
    std::vector<std::vector<float>> cs;
    for (int i = 0; i < 100; ++i) {
        std::vector<float> c(DIM);
        for (int d = 0; d < DIM; ++d) c[d] = i == 0 ? 0.0f : float(10 + (i * (2 * d + 7)) % 97);
        cs.push_back(c);
    }
    return cs;
}

std::vector<std::vector<std::vector<float>>> goodObjects() {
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

// Inputs for the brask of the other DIM: one template of two instances at
// 100 centres.
std::string otherDistFile() {
    const int d = otherDim();
    std::string b;
    for (int v : {1, d, 0, 2}) putInt32(b, v);
    for (int k = 0; k < 2 * d; ++k) putFloat(b, k < d ? 0.0f : 1.0f);
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < d; ++j) putFloat(b, float(k));
        putFloat(b, 0.5f);
    }
    return b;
}

std::string otherCentresFile() {
    std::string s = "100 " + std::to_string(otherDim()) + "\n";
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < otherDim(); ++j) s += std::to_string((i * (j + 3)) % 89) + " ";
        s += "\n";
    }
    return s;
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
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files[e->d_name] = readFile(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

void buildGood(const Build& inputs, const TempDir& tmp) {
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

const std::string ENDS = "centres file ends early or holds a non-number";
const std::string DIST_ENDS = "in.gcount() == 4 && \"distribution file ends early\"";
const std::string REAL_ENDS = "real-data file ends early or holds a non-number";

std::vector<BuildRow> buildRows() {
    const std::string BRASK = "builder/brask.cpp", FILELOAD = "builder/fileload.cpp",
                      DISKFILE = "index/diskfile.cpp";
    const std::string dimCheck = "dim == " + dimText();
    return {
        // Centres file.
        {"centres file empty", [](Build& b) { b.centres = ""; },
         {"(in >> nvobj >> dim) && \"" + ENDS + "\"", BRASK}},
        {"centres file garbage", [](Build& b) { b.centres = garbage(600); },
         {"(in >> nvobj >> dim) && \"" + ENDS + "\"", BRASK}},
        {"centres file truncated", [](Build& b) { b.centres = cut(b.centres, b.centres.size() / 2); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        {"centres file with a garbage tail",
         [](Build& b) { b.centres = cut(b.centres, b.centres.size() / 2) + garbage(2000); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        {"centres header of another DIM",
         [](Build& b) { b.centres = centresFile(goodCentres(), otherDim()); },
         {"dim == tdim", BRASK}},
        {"centres count beyond 64 bits",
         [](Build& b) { b.centres = "99999999999999999999 " + dimText() + "\n1 1 1 1 1\n"; },
         {"(in >> nvobj >> dim) && \"" + ENDS + "\"", BRASK}},
        {"centre beyond the floats",
         [](Build& b) { b.centres.replace(b.centres.rfind('\n', b.centres.size() - 2) + 1, 1, "4e39 "); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        // Distribution file.
        {"distribution file empty", [](Build& b) { b.dist = ""; }, {DIST_ENDS, BRASK}},
        {"distribution file garbage", [](Build& b) { b.dist = garbage(400); }, {dimCheck, BRASK}},
        {"distribution file truncated", [](Build& b) { b.dist = cut(b.dist, b.dist.size() / 2); },
         {"n <= bytesLeft(in) / (4 * (" + dimText() + " + 1)) && \"distribution file ends early\"",
          BRASK}},
        {"distribution file cut in a word", [](Build& b) { b.dist = cut(b.dist, 6); },
         {DIST_ENDS, BRASK}},
        {"distribution header of another DIM",
         [](Build& b) { b.dist = distFile(goodTemplates(), otherDim()); }, {dimCheck, BRASK}},
        {"template count beyond the file",
         [](Build& b) { b.dist.replace(0, 4, std::string("\x10\x27\0\0", 4)); },
         {"count <= bytesLeft(in) / (8 + 8 * " + dimText() + ") && \"distribution file ends early\"",
          BRASK}},
        {"instance count beyond the file",
         [](Build& b) { b.dist.replace(12, 4, std::string("\xff\xff\xff\x7f", 4)); },
         {"n <= bytesLeft(in) / (4 * (" + dimText() + " + 1)) && \"distribution file ends early\"",
          BRASK}},
        // Output directory and disk.
        {"output directory is a file", [](Build& b) { b.out = "centres.txt"; },
         {"ofile.is_open()", BRASK}},
        {"disk full while writing an instance tree", [](Build& b) { b.fileSizeLimit = 1000; },
         {"m_dataFile.good()", DISKFILE}},
        {"disk full while writing global", [](Build& b) { b.fileSizeLimit = 4096; },
         {"m_dataFile.good()", DISKFILE}},
        {"ulimit -f of the shell while writing global", [](Build& b) { b.shellUlimitKB = 4; },
         {"m_dataFile.good()", DISKFILE}},

        // Real-data file.
        {"real: file empty", [](Build& b) { b.real = true; b.realData = ""; },
         {"(in >> count >> dim) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: file garbage", [](Build& b) { b.real = true; b.realData = garbage(900); },
         {"(in >> count >> dim) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: more objects announced than present",
         [](Build& b) {
             b.real = true;
             b.realData.replace(0, 2, "60");
         },
         {"(in >> id >> n) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: file truncated in an instance line",
         [](Build& b) {
             b.real = true;
             b.realData = cut(b.realData, b.realData.rfind(' '));
         },
         {"(in >> x[d]) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: header of another DIM",
         [](Build& b) { b.real = true; b.realData = realFile(goodObjects(), otherDim()); },
         {dimCheck, FILELOAD}},
        {"real: instance count beyond the file",
         [](Build& b) {
             b.real = true;
             b.realData = "1 " + dimText() + "\n0 99999999999\n0";
             for (int d = 0; d < DIM; ++d) b.realData += " 1";
         },
         {"(in >> insId) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: coordinate beyond the floats",
         [](Build& b) {
             b.real = true;
             b.realData.replace(b.realData.rfind(' ') + 1, std::string::npos, "1e39\n");
         },
         {"(in >> x[d]) && \"" + REAL_ENDS + "\"", FILELOAD}},
        {"real: output directory is a file",
         [](Build& b) { b.real = true; b.out = "real.txt"; }, {"ofile.is_open()", FILELOAD}},
        {"real: disk full while writing global",
         [](Build& b) { b.real = true; b.fileSizeLimit = 3000; }, {"m_dataFile.good()", DISKFILE}},
    };
}

TEST(BadInput, BuilderRefusesAndLeavesNoIndexThatPassesForComplete) {
    for (const BuildRow& row : buildRows()) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        Build b;
        row.spoil(b);
        buildGood(b, tmp);
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        std::vector<std::string> args = b.args(tmp);
        RunResult r = runProgram(args, b.fileSizeLimit);
        expectRefused(r, b.real ? braskReal() : brask(), row.refusal);

        if (snapshot(tmp.file("out")) == before) continue;  // left as it was
        RunResult q = runProgram({zorv(), tmp.file("out")});
        EXPECT_EQ(q.signal, 0) << q.err;
        EXPECT_EQ(q.status, CHECK_EXIT_STATUS) << "the query answered:\n" << q.out;
        EXPECT_EQ(q.out.find(" # ZORV SIZE "), std::string::npos);
    }
}

// The regression case of the earlier global: a failed build into the
// directory of an index of no objects left a global_STAT of the same size
// (none), and the query program answered "0 # ZORV SIZE ".
TEST(BadInput, FailedBuildOverAnEmptyIndexIsRefused) {
    TempDir tmp;
    Build empty;
    empty.centres = "0 " + dimText() + "\n";
    empty.dist = distFile({});
    mkdir(tmp.file("out").c_str(), 0755);
    ASSERT_EQ(runProgram(empty.args(tmp)).status, 0);
    Build failing;
    failing.centres = cut(failing.centres, failing.centres.size() / 2);
    RunResult r = runProgram(failing.args(tmp));
    ASSERT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    RunResult q = runProgram({zorv(), tmp.file("out")});
    expectRefused(q, zorv(), {"m_dataFile.is_open()", "index/diskfile.cpp"});
}

// A global that is a directory cannot go before the build writes: the
// build stops before it writes anything.
TEST(BadInput, AnEarlierGlobalThatCannotBeRemovedStopsTheBuild) {
    TempDir tmp;
    mkdir(tmp.file("out").c_str(), 0755);
    mkdir(tmp.file("out/global").c_str(), 0755);
    writeFile(tmp.file("out/global/kept"), "");
    RunResult r = runProgram(Build().args(tmp));
    expectRefused(r, brask(),
                  {"gone && \"the global of an earlier build cannot be removed\"",
                   "builder/earlier_index.h"});
    EXPECT_FALSE(fileExists(tmp.file("out/global_STAT")));
}

// An index directory built by brask, then spoilt by a row.
struct IndexRow {
    const char* name;
    std::function<void(const TempDir& tmp, const std::string& dir)> spoil;
    Refusal refusal;
};

// A good index of this DIM in tmp/out and one of the other DIM in tmp/other.
void buildIndexes(const TempDir& tmp) {
    buildGood(Build(), tmp);
    writeFile(tmp.file("other-centres.txt"), otherCentresFile());
    writeFile(tmp.file("other-dist.bin"), otherDistFile());
    mkdir(tmp.file("other").c_str(), 0755);
    RunResult r = runProgram({binPath("brask-d" + std::to_string(otherDim())),
                              tmp.file("other-centres.txt"), tmp.file("other-dist.bin"),
                              tmp.file("other"), "1"});
    ASSERT_EQ(r.status, 0) << r.err;
}

void replaceFile(const std::string& path, const std::function<std::string(std::string)>& f) {
    writeFile(path, f(readFile(path)));
}

std::vector<IndexRow> indexRows() {
    const std::string DISKFILE = "index/diskfile.cpp", RTREE = "index/rtree.cpp",
                      SKY = "query/sky.cpp";
    const Refusal missing = {"m_dataFile.is_open()", DISKFILE};
    const Refusal empty = {"m_dataFile.gcount() == 4", DISKFILE};
    const Refusal negativeBlock = {"m_blockLength >= 28", DISKFILE};
    const Refusal rootCount = {
        "m_root->m_num >= 0 && m_root->m_num <= (m_file->blockCount() - 1) * m_nodeCapacity && "
        "\"corrupt page\"",
        RTREE};
    const Refusal blockMissing = {"id >= 1 && id < blocks && \"corrupt page\"", RTREE};
    const Refusal otherDimTree = {
        "fitsThisDim() && \"tree file written for another dimensionality\"", RTREE};
    const Refusal statSize = {
        "statBytes == m_numGroups * kStatRecordBytes && "
        "\"global_STAT must hold one summary record per object\"",
        SKY};
    auto remove = [](const std::string& p) { std::remove(p.c_str()); };
    auto emptied = [](std::string) { return std::string(); };
    auto garbled = [](std::string s) { return garbage(s.size()); };
    // Header and root only: the root counts more entries than one page holds.
    auto rootOnly = [](std::string s) { return cut(s, 2 * size_t(getInt32(s, 0))); };
    auto oneByteShort = [](std::string s) { return cut(s, s.size() - 1); };
    auto copyOther = [](const TempDir& tmp, const std::string& d, const std::string& name) {
        writeFile(d + "/" + name, readFile(tmp.file("other/" + name)));
    };
    return {
        {"directory missing", [&](const TempDir&, const std::string& d) { fs::remove_all(d); },
         missing},
        {"directory is a file", [&](const TempDir&, const std::string& d) {
             fs::remove_all(d);
             writeFile(d, "not a directory");
         }, missing},
        {"directory empty", [&](const TempDir&, const std::string& d) {
             for (const fs::directory_entry& e : fs::directory_iterator(d)) fs::remove_all(e.path());
         }, missing},
        {"global missing", [&](const TempDir&, const std::string& d) { remove(d + "/global"); }, missing},
        {"global empty", [&](const TempDir&, const std::string& d) { replaceFile(d + "/global", emptied); },
         empty},
        {"global of 3 bytes", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", [](std::string s) { return cut(s, 3); });
         }, empty},
        {"global garbage", [&](const TempDir&, const std::string& d) { replaceFile(d + "/global", garbled); },
         negativeBlock},
        {"global cut after its root", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", rootOnly);
         }, rootCount},
        {"global one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", oneByteShort);
         }, blockMissing},
        {"global of another DIM", [&](const TempDir& t, const std::string& d) { copyOther(t, d, "global"); },
         otherDimTree},
        {"global_STAT missing", [&](const TempDir&, const std::string& d) { remove(d + "/global_STAT"); },
         {"ofile.is_open()", SKY}},
        {"global_STAT empty", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", emptied);
         }, statSize},
        {"global_STAT one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", oneByteShort);
         }, statSize},
        {"global_STAT with a garbage tail", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) { return s + garbage(7); });
         }, statSize},
        {"global_STAT of another DIM", [&](const TempDir& t, const std::string& d) {
             copyOther(t, d, "global_STAT");
         }, statSize},
        {"instance tree missing", [&](const TempDir&, const std::string& d) { remove(d + "/0"); }, missing},
        {"instance tree empty", [&](const TempDir&, const std::string& d) { replaceFile(d + "/0", emptied); },
         empty},
        {"instance tree garbage", [&](const TempDir&, const std::string& d) { replaceFile(d + "/0", garbled); },
         negativeBlock},
        {"instance tree cut after its root", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", rootOnly);
         }, rootCount},
        {"instance tree one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", oneByteShort);
         }, blockMissing},
        {"instance tree of another DIM", [&](const TempDir& t, const std::string& d) { copyOther(t, d, "0"); },
         otherDimTree},
        {"instance tree is a directory", [&](const TempDir&, const std::string& d) {
             remove(d + "/0");
             mkdir((d + "/0").c_str(), 0755);
         }, empty},
    };
}

TEST(BadInput, QueryRefusesBadIndexDirectories) {
    TempDir tmp;
    buildIndexes(tmp);
    for (const IndexRow& row : indexRows()) {
        SCOPED_TRACE(row.name);
        std::string dir = tmp.file("spoilt");
        fs::remove_all(dir);
        fs::copy(tmp.file("out"), dir, fs::copy_options::recursive);
        row.spoil(tmp, dir);
        RunResult r = runProgram({zorv(), dir});
        expectRefused(r, zorv(), row.refusal);
        EXPECT_EQ(r.out.find(" # ZORV SIZE "), std::string::npos);
    }
}

TEST(BadInput, QueryRefusesAnOverlongPath) {
    std::string path = "/" + std::string(115, 'a');
    RunResult r = runProgram({zorv(), path});
    expectRefused(r, zorv(), {"std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH", "query/x_zorv.cpp"});
}

// Summaries of the right size whose values are garbage (NaN, huge, negative
// variances) are no refusal: the run answers or ends with a message.
TEST(BadInput, QueryNeverCrashesOnGarbageSummaries) {
    TempDir tmp;
    buildGood(Build(), tmp);
    replaceFile(tmp.file("out/global_STAT"), [](std::string s) { return garbage(s.size()); });
    RunResult r = runProgram({zorv(), tmp.file("out")});
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_TRUE(r.status == 0 || r.status == CHECK_EXIT_STATUS) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

}  // namespace

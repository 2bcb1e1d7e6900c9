// Whole runs of the query program: its console output line by line, and
// its refusal of bad index directories.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "index_writer.h"
#include "process.h"
#include "program.h"

namespace {

std::vector<TestObject> exactPair() {
    TestObject a, b;
    a.add(diag(0), 0.5f).add(diag(20), 0.5f);
    b.add(diag(10), 0.5f).add(diag(30), 0.5f);
    return {a, b};
}

// n objects on an anti-diagonal: none dominates another.
std::vector<TestObject> incomparable(int n) {
    std::vector<TestObject> objs;
    for (int i = 0; i < n; i++)
        objs.push_back(pointObject(coords({10.0f * i, 10.0f * (n - i)}, 1)));
    return objs;
}

std::vector<Line> concat(std::vector<Line> a, const std::vector<Line>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The stderr of a complete run.
std::vector<Line> errLines(long objects, int step, const std::string& stars) {
    return {banner(),
            exact(""),
            exact(std::to_string(objects) + " # number of objects "),
            exact("Compute the non-redundant objects "),
            exact("Loading ........ "),
            exact(std::to_string(step) + " # step "),
            exact(stars)};
}

std::vector<Line> outLines(const std::string& dir, int active, int skyline,
                           const Counters& c) {
    std::vector<Line> lines = headLines(dir);
    lines.push_back(exact(std::to_string(active) + " # active groups "));
    lines.push_back(exact(std::to_string(skyline) + " # ZORV SIZE "));
    lines.push_back(exact(""));
    lines.push_back(exact(""));
    return concat(lines, reportLines(c));
}

double reportValue(const std::string& out, const std::string& label) {
    for (const std::string& line : splitLines(out))
        if (line.size() > label.size() &&
            line.compare(line.size() - label.size(), label.size(), label) == 0)
            return std::stod(line.substr(0, line.size() - label.size()));
    ADD_FAILURE() << "no row " << label;
    return 0;
}

TEST(Program, WithoutArgumentPrintsUsage) {
    RunResult r = runProgram({zorvProgram()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    expectLines(r.err,
                {banner(), exact(""), exact("Usage : " + zorvProgram()),
                 exact(" data path name ")},
                "stderr");
}

TEST(Program, WholeOutputOfARun) {
    TempDir dir;
    writeIndexDir(dir.path(), exactPair());
    RunResult r = runProgram({zorvProgram(), dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    expectLines(r.out, outLines(dir.path(), 2, 1, {0, 1, 1, 1}), "stdout");
    expectLines(r.err, errLines(2, 1, "**"), "stderr");

    // Times: one millisecond per pair and node on top of the clock.
    double cpu = reportValue(r.out, " # cpu cost (s) ");
    double total = reportValue(r.out, " # total time cost ");
    double verify = reportValue(r.out, " # verification  time ");
    double filter = reportValue(r.out, " # filtering time ");
    EXPECT_NEAR(total, cpu + 0.002, 1e-5 * (1 + total));
    EXPECT_NEAR(filter, total - verify, 1e-5 * (1 + total));
    if (zorv_options::kFull) {
        double verifyCpu = reportValue(r.out, " # verification cpu ");
        EXPECT_NEAR(verify, verifyCpu + 0.002, 1e-5 * (1 + verify));
        EXPECT_NEAR(reportValue(r.out, " # f2 time "), total - verifyCpu,
                    1e-5 * (1 + total));
    }
}

TEST(Program, StreamsInterleaveInWritingOrder) {
    // Both streams into one pipe: every line end flushes, so the lines
    // arrive in the order in which they are written.
    TempDir dir;
    writeIndexDir(dir.path(), exactPair());
    RunResult r = runProgram({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", zorvProgram(),
                              dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Line> expected = {banner(), exact("")};
    expected = concat(expected, headLines(dir.path()));
    expected = concat(expected, {exact("2 # number of objects "),
                                 exact("Compute the non-redundant objects "),
                                 exact("2 # active groups "), exact("Loading ........ "),
                                 exact("1 # step "), exact("**"), exact("1 # ZORV SIZE "),
                                 exact(""), exact("")});
    expectLines(r.out, concat(expected, reportLines({0, 1, 1, 1})), "both streams");
}

TEST(Program, ArgumentsBeyondTheDirectoryAreRefused) {
    TempDir dir;
    writeIndexDir(dir.path(), exactPair());
    const std::vector<std::vector<std::string>> extras = {
        {"extra"}, {"/nonexistent", "x"}, {""}};
    for (const std::vector<std::string>& extra : extras) {
        std::vector<std::string> args = {zorvProgram(), dir.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        SCOPED_TRACE(args.size());
        RunResult r = runProgram(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.out, "");
        std::vector<std::string> lines = splitLines(r.err);
        ASSERT_EQ(lines.size(), 6u) << r.err;
        const std::string failure = lines.back();
        expectLines(r.err.substr(0, r.err.size() - failure.size() - 1),
                    {banner(), exact(""), exact("Usage : " + zorvProgram()),
                     exact(" data path name "),
                     exact("x_zorv takes one argument, the index directory; " +
                           std::to_string(args.size() - 1) + " were given")},
                    "stderr");
        EXPECT_EQ(failure.rfind(zorvProgram() + ": query/x_zorv.cpp:", 0), 0u) << failure;
        EXPECT_NE(failure.find(": int main(int, char**): Assertion `argc == 2 && \"too many "
                               "arguments\"' failed."),
                  std::string::npos)
            << failure;
    }
}

// A report that does not reach its file whole is a failure, and a file-size
// limit does not kill the program: the shell's ulimit leaves SIGXFSZ as it
// is, so the program must ignore it itself. $2 is a file at the limit.
TEST(Program, AReportThatCannotBeWrittenIsAFailure) {
    TempDir dir;
    writeIndexDir(dir.path(), exactPair());
    const std::string atLimit = "ulimit -f 1 && head -c 1024 /dev/zero > \"$2\" && ";
    const struct {
        const char* name;
        std::string script;
        bool reportLost;
    } cases[] = {
        {"standard output to /dev/full", "exec \"$0\" \"$1\" > /dev/full", true},
        {"standard output to a file at the limit", atLimit + "exec \"$0\" \"$1\" >> \"$2\"", true},
        {"standard error to a file at the limit", atLimit + "exec \"$0\" \"$1\" 2>> \"$2\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = runProgram({"/bin/bash", "-c", c.script, zorvProgram(), dir.path(),
                                  dir.file("full.txt")});
        EXPECT_EQ(r.signal, 0);
        if (c.reportLost) {
            EXPECT_EQ(r.status, 3) << r.err;
            std::vector<std::string> lines = splitLines(r.err);
            ASSERT_GE(lines.size(), 2u) << r.err;
            EXPECT_EQ(lines[lines.size() - 2],
                      "standard output could not be written whole: the report is lost");
            EXPECT_NE(lines.back().find("Assertion `reportWritten' failed."),
                      std::string::npos)
                << lines.back();
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(zorvSize(r.out), 1) << r.out;
        }
    }
}

TEST(Program, ProgressStars) {
    const struct {
        int active, step, stars;
    } cases[] = {{1, 1, 1}, {100, 1, 100}, {199, 1, 199}, {200, 2, 100}, {250, 2, 125}};
    for (const auto& c : cases) {
        TempDir dir;
        writeIndexDir(dir.path(), incomparable(c.active));
        RunResult r = runProgram({zorvProgram(), dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> err = splitLines(r.err);
        ASSERT_EQ(err.size(), 7u) << r.err;
        EXPECT_EQ(err[5], std::to_string(c.step) + " # step ") << c.active;
        EXPECT_EQ(err[6], std::string(c.stars, '*')) << c.active;
        EXPECT_NE(r.out.find("\n" + std::to_string(c.active) + " # ZORV SIZE \n"),
                  std::string::npos);
    }
}

TEST(Program, ProgressStepCountsOnlyActiveObjects) {
    // Behind each of the incomparable objects lie more that its box
    // dominates: the box-only pre-pass leaves them inactive, and the step
    // follows the active objects alone (the whole count would give 6 and 7).
    const struct {
        int active, behind, step;
    } cases[] = {{150, 3, 1}, {250, 2, 2}};
    for (const auto& c : cases) {
        std::vector<TestObject> objs = incomparable(c.active);
        for (int i = 0; i < c.active; i++)
            for (int k = 1; k <= c.behind; k++)
                objs.push_back(pointObject(coords({10.0f * i + k, 10.0f * (c.active - i) + k}, 1 + k)));
        TempDir dir;
        writeIndexDir(dir.path(), objs);
        RunResult r = runProgram({zorvProgram(), dir.path()});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string total = std::to_string(objs.size());
        EXPECT_NE(r.err.find("\n" + total + " # number of objects \n"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("\n" + std::to_string(c.active) + " # active groups \n"), std::string::npos);
        std::vector<std::string> err = splitLines(r.err);
        ASSERT_EQ(err.size(), 7u) << r.err;
        EXPECT_EQ(err[5], std::to_string(c.step) + " # step ") << c.active;
        // Inactive objects are still taken from the heap, and counted.
        EXPECT_EQ(err[6], std::string((objs.size() + c.step - 1) / c.step, '*')) << c.active;
        EXPECT_NE(r.out.find("\n" + std::to_string(c.active) + " # ZORV SIZE \n"),
                  std::string::npos);
    }
}

// The search order of the full set: X's candidates are tried by descending
// md (B, whose mean lies farther from X's, before A), and each object
// with candidates loads once however many it tries. A is compared with B,
// X with B and then A, which dominates it.
TEST(Program, CandidatesByDescendingMdAndOneLoadPerObject) {
    TestObject x, a, b;
    x.add(coords({10, 10}, 0), 0.5f).add(coords({30, 30}, 0), 0.5f);
    a.add(coords({9, 9}, 0), 0.5f).add(coords({29, 29}, 0), 0.5f);
    b.add(coords({5, 25}, 0), 0.5f).add(coords({25, 5}, 0), 0.5f);
    TempDir dir;
    writeIndexDir(dir.path(), {x, a, b});
    RunResult r = runProgram({zorvProgram(), dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n2 # ZORV SIZE \n"), std::string::npos) << r.out;
    if (!zorv_options::kFull) return;  // other orders, or every candidate
    EXPECT_EQ(reportValue(r.out, " # pairwise comparison "), 3) << r.out;
    EXPECT_EQ(reportValue(r.out, " # IO for loading objects "), 2) << r.out;
}

TEST(Program, IndexWithoutObjects) {
    TempDir dir;
    writeIndexDir(dir.path(), {});
    RunResult r = runProgram({zorvProgram(), dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    expectLines(r.out, outLines(dir.path(), 0, 0, {0, 0, 1, 0}), "stdout");
    expectLines(r.err, errLines(0, 1, ""), "stderr");
}

// A directory that the program must refuse: how to spoil it, and the
// message it must end with.
struct BadDirectory {
    const char* name;
    std::function<void(const std::string& dir)> spoil;
    std::string message;  // a part of the assertion report
    std::string line = "";  // a whole line of standard error before it
};

// Overwrites the object count of global's root, an index node.
void setRootCount(const std::string& dir, int count) {
    std::string bytes = readFile(dir + "/global");
    int page = getInt32(bytes, 0);
    ASSERT_NE(getInt32(bytes, page), 0) << "the root must be an index node";
    std::string patched;
    putInt32(patched, count);
    bytes.replace(page + 8, 4, patched);
    writeFile(dir + "/global", bytes);
}

std::string statOf(const std::vector<TestObject>& objs) { return summaryRecords(objs); }

TEST(Program, RefusesBadIndexDirectories) {
    const std::string failed = "' failed.";
    std::vector<TestObject> pair = exactPair();
    TestObject empty;  // an object without instances
    empty.box(diag(-5), diag(-4));
    TestObject lowPoint = pointObject(diag(-1));
    TestObject wideEmpty;
    wideEmpty.box(diag(-2), diag(50));
    TestObject emptyAbove;
    emptyAbove.box(diag(5), diag(6));
    const std::string noInstances =
        "Assertion `count >= 1 && \"an object without instances\"" + failed;
    // Nine objects in nodes of 8: the root is an index node.
    std::vector<TestObject> nineObjects = incomparable(9);

    const BadDirectory cases[] = {
        {"no global", [&](const std::string& d) {
             writeIndexDir(d, pair);
             std::remove((d + "/global").c_str());
         },
         "Assertion `m_dataFile.is_open()" + failed},
        {"no global_STAT", [&](const std::string& d) {
             writeIndexDir(d, pair);
             std::remove((d + "/global_STAT").c_str());
         },
         "void CZorv::preload(): Assertion `ofile.is_open()" + failed},
        {"global_STAT one record short", [&](const std::string& d) {
             writeIndexDir(d, pair);
             writeFile(d + "/global_STAT", statOf({pair[0]}));
         },
         "global_STAT must hold one summary record per object"},
        {"global_STAT one record long", [&](const std::string& d) {
             writeIndexDir(d, pair);
             writeFile(d + "/global_STAT", statOf({pair[0], pair[1], pair[1]}));
         },
         "global_STAT must hold one summary record per object"},
        {"global_STAT one byte long", [&](const std::string& d) {
             writeIndexDir(d, pair);
             writeFile(d + "/global_STAT", statOf(pair) + "x");
         },
         "global_STAT must hold one summary record per object"},
        {"an object id twice", [&](const std::string& d) {
             writeIndexDir(d, pair);
             writeGlobalTree(d, pair, 2048, {1, 1});
         },
         "corrupt index"},
        {"an object id beyond n", [&](const std::string& d) {
             writeIndexDir(d, pair);
             writeGlobalTree(d, pair, 2048, {1, 3});
         },
         "corrupt index"},
        {"a negative object count", [&](const std::string& d) {
             writeIndexDir(d, nineObjects, 0);
             setRootCount(d, -5);
         },
         "corrupt page"},
        {"a huge object count", [&](const std::string& d) {
             writeIndexDir(d, nineObjects, 0);
             setRootCount(d, 0x7fffffff);
         },
         "corrupt page"},
        {"a missing instance tree", [&](const std::string& d) {
             writeIndexDir(d, pair);
             std::remove((d + "/0").c_str());
         },
         "Assertion `m_dataFile.is_open()" + failed},
        // Objects without instances, each with the record of zeros that
        // sums over no instances give: refused in every option set, whether
        // the search loads, tests or prunes the object.
        {"an empty object that comes first", [&](const std::string& d) {
             writeIndexDir(d, {empty, pointObject(diag(10))});
         },
         noInstances, "object 0 holds no instances"},
        {"an empty object around the origin", [&](const std::string& d) {
             writeIndexDir(d, {lowPoint, wideEmpty});
         },
         noInstances, "object 1 holds no instances"},
        {"an empty object that a box prunes", [&](const std::string& d) {
             writeIndexDir(d, {pointObject(diag(1)), emptyAbove});
         },
         noInstances, "object 1 holds no instances"},
        // Damaged: the record is not zero, the tree is empty.
        {"an empty object accepted without a candidate", [&](const std::string& d) {
             writeIndexDir(d, {lowPoint, wideEmpty});
             writeFile(d + "/global_STAT", statOf({lowPoint, pointObject(diag(1))}));
         },
         noInstances, "object 1 holds no instances"},
        {"an empty object loaded", [&](const std::string& d) {
             writeIndexDir(d, {lowPoint, empty});
             writeFile(d + "/global_STAT", statOf({lowPoint, pointObject(diag(-4.5f))}));
         },
         noInstances, "object 1 holds no instances"},
    };
    for (const BadDirectory& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.spoil(dir.path());
        RunResult r = runProgram({zorvProgram(), dir.path()});
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (!c.line.empty()) {
            EXPECT_NE(r.err.find("\n" + c.line + "\n"), std::string::npos) << r.err;
        }
        // The head of the output is written by then, the report is not.
        EXPECT_EQ(r.out.find(" # cpu cost (s) "), std::string::npos);
        EXPECT_NE(r.out.find(dir.path() + " # data file \n"), std::string::npos);
    }
}

TEST(Program, RefusesAnOverlongPath) {
    TempDir dir;
    std::string path = dir.path();
    while (path.size() < 116) path += "/x";
    path.resize(116);
    RunResult r = runProgram({zorvProgram(), path});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Assertion `std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH' failed."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(Program, RefusesADirectoryOfAnotherDimension) {
    TempDir dir;
    writeIndexDir(dir.path(), exactPair());
    RunResult r = runProgram({zorvProgram(DIM == 2 ? 3 : 2), dir.path()});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("Assertion `"), std::string::npos) << r.err;
}

TEST(Program, SummariesThatAreNotFiniteAreRefused) {
    // Not-a-number expected positions and variances would reach the heap
    // keys, the statistics bound and the candidate keys.
    std::vector<TestObject> objs;
    for (int i = 0; i < 30; i++) {
        TestObject o;
        o.add(coords({float(i)}, 30.0f - i), 0.5f).add(coords({float(i) + 5}, 35.0f - i), 0.5f);
        objs.push_back(o);
    }
    TempDir dir;
    writeIndexDir(dir.path(), objs);
    std::string stat = summaryRecords(objs);
    std::string spoilt;
    for (size_t i = 0; i < stat.size(); i += 4) {
        float v = getFloat(stat, i);
        putFloat(spoilt, (i / 4) % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : v);
    }
    writeFile(dir.file("global_STAT"), spoilt);
    RunResult r = runProgram({zorvProgram(), dir.path()});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("corrupt index: global_STAT holds a value that is not finite"),
              std::string::npos)
        << r.err;
}

}  // namespace

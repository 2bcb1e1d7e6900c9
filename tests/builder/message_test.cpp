// Failures whose condition alone does not say which file or why: the line
// before the failure message names the path and the reason, and the
// message, in the usual assertion form, comes last on a line of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "builder_files.h"
#include "check.h"

namespace {

std::string zorv() { return binPath("x_zorv-d" + dimText()); }

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// tmp/c.txt, tmp/d.bin and tmp/r.txt are good inputs; tmp/index a good index
// of two objects; tmp/empty an empty directory.
void writeInputs(const TempDir& tmp) {
    Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
    writeFile(tmp.file("c.txt"), centresFile({filled(10), filled(20)}));
    writeFile(tmp.file("d.bin"), distFile({pair}));
    writeFile(tmp.file("r.txt"), realFile({{filled(1), filled(2)}, {filled(5)}}));
    mkdir(tmp.file("index").c_str(), 0755);
    mkdir(tmp.file("empty").c_str(), 0755);
    RunResult r = runProgram({braskReal(), tmp.file("r.txt"), tmp.file("index")});
    ASSERT_EQ(r.status, 0) << r.err;
}

struct Case {
    const char* name;
    std::function<std::vector<std::string>(const TempDir&)> args;
    std::string note;  // the line before the message; $T is the test's directory
    std::string expr;  // the message ends "Assertion `expr' failed."
};

std::vector<Case> cases() {
    const std::string noFile = ": No such file or directory";
    return {
        {"centres file missing",
         [](const TempDir& t) {
             return std::vector<std::string>{brask(), t.file("none.txt"), t.file("d.bin"), t.file("out")};
         },
         "cannot open $T/none.txt" + noFile, "in.is_open()"},
        {"distribution file missing",
         [](const TempDir& t) {
             return std::vector<std::string>{brask(), t.file("c.txt"), t.file("none.bin"), t.file("out")};
         },
         "cannot open $T/none.bin" + noFile, "ofile.is_open()"},
        {"real-data file missing",
         [](const TempDir& t) {
             return std::vector<std::string>{braskReal(), t.file("none.txt"), t.file("out")};
         },
         "cannot open $T/none.txt" + noFile, "in.is_open()"},
        {"index directory missing",
         [](const TempDir& t) { return std::vector<std::string>{zorv(), t.file("none")}; },
         "cannot open $T/none/global" + noFile, "m_dataFile.is_open()"},
        {"directory that is no index",
         [](const TempDir& t) { return std::vector<std::string>{zorv(), t.file("empty")}; },
         "cannot open $T/empty/global" + noFile, "m_dataFile.is_open()"},
        {"instance tree missing",
         [](const TempDir& t) {
             std::remove(t.file("index/0").c_str());
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "cannot open $T/index/0" + noFile, "m_dataFile.is_open()"},
        {"global_STAT missing",
         [](const TempDir& t) {
             std::remove(t.file("index/global_STAT").c_str());
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "cannot open $T/index/global_STAT" + noFile, "ofile.is_open()"},
        {"index directory path too long",
         [](const TempDir&) {
             return std::vector<std::string>{zorv(), std::string(116, 'x')};
         },
         "index directory path longer than 115 characters: " + std::string(116, 'x'),
         "std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH"},
    };
}

void expectNoteThenMessage(const RunResult& r, const std::string& program,
                           const std::string& note, const std::string& expr) {
    EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[lines.size() - 2], note) << r.err;
    const std::string& last = lines.back();
    std::string tail = ": Assertion `" + expr + "' failed.";
    EXPECT_EQ(last.rfind(program + ": ", 0), 0u) << last;
    ASSERT_GE(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
}

}  // namespace

TEST(FailureNote, NamesThePathAndTheReasonBeforeTheMessage) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        writeInputs(tmp);
        std::vector<std::string> args = c.args(tmp);
        std::string note = c.note;
        replaceAll(note, "$T", tmp.path());
        expectNoteThenMessage(runProgram(args), args[0], note, c.expr);
    }
}

// A text file read as the distribution file: its characters make a
// dimension word that the line before "dim == DIM" shows.
TEST(FailureNote, TextFileAsDistributionFileIsExplained) {
    TempDir tmp;
    writeInputs(tmp);
    std::string text = readFile(tmp.file("c.txt"));
    RunResult r = runProgram({brask(), tmp.file("c.txt"), tmp.file("c.txt"), tmp.file("out")});
    expectNoteThenMessage(
        r, brask(),
        tmp.file("c.txt") + ": the header's dimension word (bytes 4 to 7) reads " +
            std::to_string(getInt32(text, 4)) + ", not " + dimText() +
            ": a distribution file of another DIM, or not a distribution file "
            "(the binary one, given second)",
        "dim == " + dimText());
}

// A file-size limit that stops brask while it prints its row of stars:
// object 0's tree (two blocks) fits, object 1's (several nodes) does not.
// The stars end their line, and the message has one of its own.
TEST(FailureNote, FailureDuringTheStarsStartsOnItsOwnLine) {
    TempDir tmp;
    Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
    Template many{1, filled(0), filled(20), {}};
    for (int k = 0; k < 20; ++k) many.ins.push_back({filled(float(k)), 0.05f});
    std::vector<std::vector<float>> centres;
    for (int i = 0; i < 100; ++i) centres.push_back(filled(float(i)));
    writeFile(tmp.file("c.txt"), centresFile(centres));
    writeFile(tmp.file("d.bin"), distFile({pair, many}));
    mkdir(tmp.file("out").c_str(), 0755);
    RunResult r = runProgram({brask(), tmp.file("c.txt"), tmp.file("d.bin"), tmp.file("out")},
                             2 * smallPage());
    EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[lines.size() - 2], "**") << r.err;
    EXPECT_EQ(lines.back().rfind(brask() + ": index/diskfile.cpp:", 0), 0u) << r.err;
}

// Failures whose condition alone does not say which file or why: the line
// before the failure message names the path and the reason, and the
// message, in the usual assertion form, comes last on a line of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>

#include "builder_files.h"
#include "check.h"

namespace {

std::string zorv() { return binPath("x_zorv-d" + dimText()); }

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty, because an empty one is found at each
// position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Differs from DIM for any build: 3 when DIM is 2, otherwise 2. The last test runs brask-real for
// this dimension, so the program for DIM 3 must be there when testing DIM 2, and the one for DIM 2
// when testing any other.
int otherDim() { return DIM == 2 ? 3 : 2; }
std::vector<float> otherFilled(float v) { return std::vector<float>(size_t(otherDim()), v); }

// One bad run and the last two or three lines of standard error it must produce, from top to
// bottom: before, note, message.
struct Case {
    const char* name;
    std::function<std::vector<std::string>(const TempDir&)> args;
    // The placeholder is needed because the temporary directory is created only when the test's
    // loop reaches the case.
    std::string note;  // the line before the message; $T is the test's directory
    std::string expr;  // the message ends "Assertion `expr' failed."
    // Used where the explanation takes two lines, for example the reason for refusing a number and
    // then its place in the file.
    std::string before = "";  // when given, the line before the note
};

std::vector<Case> cases() {
    // The system's text for a file that does not exist, which follows the path in the note.
    const std::string noFile = ": No such file or directory";
    // The figure is the largest finite float printed with nine significant digits.
    const std::string beyondFloats =
        "a number beyond the range of float (at most 3.40282347e+38 in magnitude)";
    return {
        {"centres file missing",
         [](const TempDir& t) {
             // The files c.txt and d.bin and the directory out come from writeSmallInputs, which
             // runs before this function. Here and in the cases below just the named argument or
             // file is bad.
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
         "$T/empty holds no complete index: a build into it did not finish, or it is not an "
         "index directory; brask writes one",
         "m_dataFile.is_open()"},
        {"instance tree missing",
         [](const TempDir& t) {
             // The file global stays in place, so the reader gets past it and fails on the tree of
             // object 0.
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
        {"real-data file of another DIM",
         [](const TempDir& t) {
             // The file is well formed for the other dimension, so the number in its header is the
             // one thing to refuse.
             writeFile(t.file("ro.txt"), realFile({{otherFilled(1)}}, otherDim()));
             return std::vector<std::string>{braskReal(), t.file("ro.txt"), t.file("out")};
         },
         "$T/ro.txt: the header's dimensionality reads " + std::to_string(otherDim()) +
             ", not " + dimText() + " (the DIM of this brask)",
         "dim == " + dimText()},
        {"centres file of another DIM than the distribution file",
         [](const TempDir& t) {
             // Two centres are enough for the single template in d.bin, so the comparison of the
             // two dimensions is what fails, not the number of objects.
             writeFile(t.file("co.txt"), centresFile({otherFilled(10), otherFilled(20)}, otherDim()));
             return std::vector<std::string>{brask(), t.file("co.txt"), t.file("d.bin"), t.file("out")};
         },
         "$T/co.txt: the centres file's dimensionality reads " + std::to_string(otherDim()) +
             ", the distribution file's " + dimText() + " (the DIM of this brask)",
         "dim == tdim"},
        {"fewer centres than templates",
         [](const TempDir& t) {
             Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
             // One centre against two templates breaks the rule nvobj >= objs by the smallest
             // margin, and the note quotes both numbers.
             writeFile(t.file("c1.txt"), centresFile({filled(10)}));
             writeFile(t.file("d2.bin"), distFile({pair, pair}));
             return std::vector<std::string>{brask(), t.file("c1.txt"), t.file("d2.bin"), t.file("out")};
         },
         "$T/c1.txt: the number of objects, 1, is less than the distribution file's number of "
         "templates, 2",
         "nvobj >= objs"},
        {"centre beyond the floats",
         [](const TempDir& t) {
             std::string c = centresFile({filled(10), filled(20)});
             writeFile(t.file("cb.txt"), c.replace(c.rfind("20"), 2, "-1e40"));
             return std::vector<std::string>{brask(), t.file("cb.txt"), t.file("d.bin"), t.file("out")};
         },
         "$T/cb.txt: line 3: \"-1e40\": centre 1: coordinate " + std::to_string(DIM - 1),
         "(in >> centre[d]) && \"centres file ends early or holds a non-number\"",
         "$T/cb.txt: " + beyondFloats},
        {"real-data coordinate beyond the floats",
         [](const TempDir& t) {
             std::string r = realFile({{filled(1), filled(2)}, {filled(5)}});
             writeFile(t.file("rb.txt"), r.replace(r.rfind(" 5"), 2, " 4e38"));
             return std::vector<std::string>{braskReal(), t.file("rb.txt"), t.file("out")};
         },
         "$T/rb.txt: line 6: \"4e38\": object 1, instance 0: coordinate " + std::to_string(DIM - 1),
         "(in >> x[d]) && \"real-data file ends early or holds a non-number\"",
         "$T/rb.txt: " + beyondFloats},
        // Refusals of the text files name the line, the number and the
        // object or centre that it belongs to.
        {"comma in a real-data coordinate",
         [](const TempDir& t) {
             std::string r = realFile({{filled(1), filled(2)}, {filled(5)}});
             // Instance 1 of object 0 starts its line with identifier 51, and four characters past
             // the newline is its first coordinate. Reading a float from "2,5" would stop at the
             // comma with the value 2, so the note must quote the whole word.
             writeFile(t.file("rc.txt"), r.replace(r.find("\n51 2") + 4, 1, "2,5"));
             return std::vector<std::string>{braskReal(), t.file("rc.txt"), t.file("out")};
         },
         "$T/rc.txt: line 4: \"2,5\": object 0, instance 1: coordinate 0",
         "(in >> x[d]) && \"real-data file ends early or holds a non-number\""},
        {"real-data file ends in an instance",
         [](const TempDir& t) {
             std::string r = realFile({{filled(1), filled(2)}, {filled(5)}});
             writeFile(t.file("re.txt"), r.substr(0, r.rfind(' ')));
             return std::vector<std::string>{braskReal(), t.file("re.txt"), t.file("out")};
         },
         "$T/re.txt: line 6: the file ends: object 1, instance 0: coordinate " +
             std::to_string(DIM - 1),
         "(in >> x[d]) && \"real-data file ends early or holds a non-number\""},
        {"real-data object without instances",
         [](const TempDir& t) {
             writeFile(t.file("rn.txt"), realFile({{filled(1)}, {}, {filled(2)}}));
             return std::vector<std::string>{braskReal(), t.file("rn.txt"), t.file("out")};
         },
         "object 1 holds no instances", "count >= 1 && \"an object without instances\"",
         "$T/rn.txt: line 4: \"0\": object 1: its number of instances"},
        {"comma in a centre",
         [](const TempDir& t) {
             std::string c = centresFile({filled(10), filled(20)});
             // The first "20" is coordinate 0 of centre 1, since the header and the first centre's
             // line do not contain that pair of digits.
             writeFile(t.file("cc.txt"), c.replace(c.find("20"), 2, "20,5"));
             return std::vector<std::string>{brask(), t.file("cc.txt"), t.file("d.bin"), t.file("out")};
         },
         "$T/cc.txt: line 3: \"20,5\": centre 1: coordinate 0",
         "(in >> centre[d]) && \"centres file ends early or holds a non-number\""},
        {"centres file ends before a centre",
         [](const TempDir& t) {
             writeFile(t.file("ce.txt"), centresFile({filled(10), filled(20)}).replace(0, 1, "3"));
             return std::vector<std::string>{brask(), t.file("ce.txt"), t.file("d.bin"), t.file("out")};
         },
         "$T/ce.txt: line 3: the file ends: centre 2: coordinate 0",
         "(in >> centre[d]) && \"centres file ends early or holds a non-number\""},
        {"template without instances",
         [](const TempDir& t) {
             Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
             // The empty template comes second, after a good one, so the number 1 in both expected
             // lines shows that the right template is named. The two centres in c.txt satisfy the
             // rule on the number of objects.
             Template none{1, filled(0), filled(0), {}};
             writeFile(t.file("dn.bin"), distFile({pair, none}));
             return std::vector<std::string>{brask(), t.file("c.txt"), t.file("dn.bin"), t.file("out")};
         },
         "object 1 holds no instances", "count >= 1 && \"an object without instances\"",
         "$T/dn.bin: template 1 holds no instances, nor would the objects placed from it"},
        // A binary file has no lines: its refusals name the template.
        {"distribution file cut in an instance",
         [](const TempDir& t) {
             Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
             std::string d = distFile({pair, pair});
             // Half of the last probability remains, so the final read gets 2 bytes where gcount()
             // must be 4. The cut lies in the second instance of the second template, both of
             // which the note counts from 0.
             writeFile(t.file("dc.bin"), d.substr(0, d.size() - 2));
             return std::vector<std::string>{brask(), t.file("c.txt"), t.file("dc.bin"), t.file("out")};
         },
         "$T/dc.bin: template 1, instance 1",
         "in.gcount() == 4 && \"distribution file ends early\""},
        {"distribution file with a NaN box corner",
         [](const TempDir& t) {
             Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
             // The NaN is in the low corner of the box, which belongs to the template as a whole,
             // so the note gives no instance number.
             Template nan{1, filled(std::nanf("")), filled(1), {{filled(-1), 1.0f}}};
             writeFile(t.file("dx.bin"), distFile({pair, nan}));
             return std::vector<std::string>{brask(), t.file("c.txt"), t.file("dx.bin"), t.file("out")};
         },
         "$T/dx.bin: template 1",
         "std::isfinite(out[i]) && \"distribution file: box corner, offset or probability not "
         "finite\""},
        {"centres file path too long",
         [](const TempDir& t) {
             // One character over the limit of 1023. The path is relative and names no file, so
             // the length has to be refused before the file is opened.
             return std::vector<std::string>{brask(), std::string(1024, 'c'), t.file("d.bin"), t.file("out")};
         },
         "input file path longer than 1023 characters: " + std::string(1024, 'c'),
         "std::strlen(from) < size && \"input file path too long\""},
        {"real-data file path too long",
         [](const TempDir& t) {
             // In real-data mode the limit is 127 characters, so 128 is the shortest path refused.
             return std::vector<std::string>{braskReal(), std::string(128, 'r'), t.file("out")};
         },
         "input file path longer than 127 characters: " + std::string(128, 'r'),
         "std::strlen(from) < size && \"input file path too long\""},
        {"index directory path too long",
         [](const TempDir&) {
             // The directory does not exist, so the expected note also shows that the length is
             // checked before the index is opened.
             return std::vector<std::string>{zorv(), std::string(116, 'x')};
         },
         "index directory path longer than 115 characters: " + std::string(116, 'x'),
         "std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH"},
    };
}

}  // namespace

TEST(FailureNote, NamesThePathAndTheReasonBeforeTheMessage) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        // Done afresh for each case, because some cases delete files from the index or add inputs
        // of their own.
        writeSmallInputs(tmp);
        std::vector<std::string> args = c.args(tmp);
        // The case is const, so the placeholder is filled in on copies.
        std::string note = c.note, before = c.before;
        replaceAll(note, "$T", tmp.path());
        replaceAll(before, "$T", tmp.path());
        RunResult r = runProgram(args);
        expectNoteThenMessage(r, args[0], note, c.expr);
        std::vector<std::string> lines = splitLines(r.err);
        // A fatal failure inside expectNoteThenMessage ends that helper and not this test, so the
        // number of lines is tested again before counting back three.
        if (!before.empty() && lines.size() >= 3) {
            EXPECT_EQ(lines[lines.size() - 3], before);
        }
    }
}

// A text file read as the distribution file: its characters make a
// dimension word that the line before "dim == DIM" shows.
TEST(FailureNote, TextFileAsDistributionFileIsExplained) {
    TempDir tmp;
    writeSmallInputs(tmp);
    // The expected number is computed from the file itself. For DIM 2 the text starts with "2 2",
    // a newline and "10 1", so bytes 4 to 7 are the characters "10 1", which read little-endian
    // give 824193073.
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
    // Twenty instances of 0.05 add up to 1. At DIM 2 a page of 244 bytes holds a 12-byte node
    // header and at most 9 entries of 24 bytes, so 20 instances need at least three leaves and a
    // root, more than the two blocks that the limit allows.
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
    // The stars printed before the failure stand alone on their line, which requires a line break
    // between them and the message.
    EXPECT_EQ(lines[lines.size() - 2], "**") << r.err;
    // rfind with position 0 can match only at the start of the line, so this fails if anything,
    // such as a star, comes before the program's name.
    EXPECT_EQ(lines.back().rfind(brask() + ": index/diskfile.cpp:", 0), 0u) << r.err;
}

// A tree file of another DIM, as global and as an instance tree: the line
// before the message names it and the DIM that its header gives.
TEST(FailureNote, TreeFileOfAnotherDimNamesItsDim) {
    TempDir tmp;
    writeSmallInputs(tmp);
    mkdir(tmp.file("other").c_str(), 0755);
    writeFile(tmp.file("ro.txt"), realFile({{otherFilled(1), otherFilled(2)}, {otherFilled(5)}},
                                           otherDim()));
    // The tree files come from a real build by the program for the other dimension, so they are
    // valid except for being read with the wrong DIM.
    RunResult built = runProgram({binPath("brask-real-d" + std::to_string(otherDim())),
                                  tmp.file("ro.txt"), tmp.file("other")});
    ASSERT_EQ(built.status, 0) << built.err;
    // The reader opens global before the tree of object 0, so the second round reaches its file
    // only when global is good again.
    for (const std::string name : {"global", "0"}) {
        SCOPED_TRACE(name);
        std::string file = readFile(tmp.file("other/" + name));
        // Kept in memory because the next line overwrites the index's own file.
        std::string own = readFile(tmp.file("index/" + name));
        writeFile(tmp.file("index/" + name), file);
        expectNoteThenMessage(
            runProgram({zorv(), tmp.file("index")}), zorv(),
            tmp.file("index/" + name) + ": a tree file of DIM " + std::to_string(otherDim()) +
                " (page size " + std::to_string(getInt32(file, 0)) + ", node capacity " +
                std::to_string(getInt32(file, 8)) + "); this program reads DIM " + dimText(),
            "fitsThisDim() && \"tree file written for another dimensionality\"", "index/rtree.cpp");
        // Puts the good file back. Otherwise the round for "0" would fail on global once more and
        // never get to the instance tree.
        writeFile(tmp.file("index/" + name), own);
    }
}

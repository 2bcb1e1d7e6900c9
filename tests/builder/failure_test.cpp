// Bad input of both modes: the failure message names the expression, the
// source and the function, the status is the failure status, and no
// global is written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

#include "builder_files.h"
#include "check.h"

namespace {

// Both values are written into templates by the cases on non-finite input, where the reader's
// std::isfinite check has to refuse them. They stand for the two kinds it rejects, a NaN and an
// infinity.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

// These strings are compared letter for letter with the function part of the assertion line, so
// they carry the return type and parameter types in the form the compiler prints, such as "long
// int". Changing one of these signatures in the builder means changing its string here.
const char* MAIN = "int main(int, char**)";
const char* LOAD_DIST = "void loadDist(char*)";
const char* BUILD_GLOBAL = "void buildGlobalRTree(char*, char*, long int)";
const char* CREATE = "void CFileLoad::createRtree(char*, char*)";
const char* REMOVE = "void removeBeforeWriting(const char*)";
const char* FINISH = "void CIndexOutput::finish(CFileStream&, CRTree*)";
const char* ANY = "";  // a helper's name: not checked

// The two instances sit on opposite corners of the box and their probabilities add up to 1, so the
// template is valid as it stands. It is returned by value, so a case can spoil its own copy
// without touching another case.
Template pair() {
    return {0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
}

// Inputs of a good synthetic run, in dir/c, dir/d, output dir/out.
struct Synthetic {
    // One template and two centres satisfy the builder's rule that there are at least as many
    // objects as templates (2 >= 1). A case that changes one member therefore breaks one rule at a
    // time.
    std::vector<Template> templates = {pair()};
    std::vector<std::vector<float>> centres = {filled(10), filled(20)};
    std::string centresText, distBytes;  // replace the above when set
    // Appended after the output directory. The cases here use it for the optional page size, for
    // example "-1".
    std::vector<std::string> extra;
    // Changes the argument only: write() creates the directory "out" whatever this says, so the
    // name "none" points at a directory that does not exist.
    std::string outName = "out";

    // Creates the inputs and returns the command line in a fixed order: program, centres,
    // distribution, output directory, extras. The cases overwrite elements 1 to 3 by position and
    // the test takes the output directory from element 3, so the order must stay.
    std::vector<std::string> write(const TempDir& tmp) const {
        writeFile(tmp.file("c"), centresText.empty() ? centresFile(centres) : centresText);
        writeFile(tmp.file("d"), distBytes.empty() ? distFile(templates) : distBytes);
        mkdir(tmp.file("out").c_str(), 0755);
        std::vector<std::string> args = {brask(), tmp.file("c"), tmp.file("d"), tmp.file(outName)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

// One bad input and the failure expected from it. The setup runs inside the test's loop, because
// it needs the temporary directory that is made for that case.
struct Case {
    const char* name;
    std::function<std::vector<std::string>(const TempDir&)> setup;
    // The expression is the whole source text inside the assertion, including any && "explanation"
    // part. A source of "brask" becomes builder/brask.cpp and "indexdir/filestream" becomes
    // indexdir/filestream.cpp, while "builder/index_output.h" is used unchanged.
    std::string expr, source, function;  // source: builder/<source>.cpp, or a path (.cpp if none)
    // Looks at the files the refused run left behind, after the message has been checked. It may
    // be null, so it is tested before the call.
    std::function<void(const TempDir&)> after = nullptr;
    // Handed to runProgram for this run. The two cases on global_STAT set 4096 to make a write
    // fail partway; the others keep 0.
    long long fileSizeLimit = 0;
};

// Wraps a change to a good synthetic run as a setup. The change is captured by value because the
// returned function runs later, after the argument passed here is gone, and each run starts from a
// new Synthetic.
std::function<std::vector<std::string>(const TempDir&)> synthetic(
    std::function<void(Synthetic&)> change) {
    return [change](const TempDir& tmp) {
        Synthetic s;
        change(s);
        return s.write(tmp);
    };
}

// The same for real-data mode, whose command line is one shorter: program, data file, output
// directory. The text is captured by copy, since callers pass temporaries that no longer exist
// when the setup runs.
std::function<std::vector<std::string>(const TempDir&)> real(const std::string& text,
                                                            std::string outName = "out") {
    return [text, outName](const TempDir& tmp) {
        writeFile(tmp.file("in.txt"), text);
        mkdir(tmp.file("out").c_str(), 0755);
        return std::vector<std::string>{braskReal(), tmp.file("in.txt"), tmp.file(outName)};
    };
}

// The message shows DIM already expanded to its number, so the expected text is "dim == 2" in the
// build for DIM 2.
std::string dimCheck() { return "dim == " + dimText(); }
std::string longName(size_t n) { return std::string(n, 'a'); }

// A directory path of exactly n characters under tmp, created.
std::string dirOfLength(const TempDir& tmp, size_t n) {
    // The directory's own path and the slash count towards n: with a temporary path of 20
    // characters and n = 116, 95 letters are added to the first 21. The temporary path must be
    // shorter than n, because the unsigned subtraction would otherwise wrap round.
    std::string p = tmp.path() + "/";
    p += longName(n - p.size());
    mkdir(p.c_str(), 0755);
    return p;
}

// For DIM 2 this gives "1 2", then "0 1 0 1 1" on the next line: one object with identifier 0 and
// one instance with identifier 0 at (1, 1). Two cases edit the text by position, character 0 being
// the number of objects and character 6 the number of instances, so its layout must not shift.
std::string oneObjectReal() {
    std::string s = "1 " + dimText() + "\n0 1 0";
    for (int d = 0; d < DIM; ++d) s += " 1";
    return s + "\n";
}

std::vector<Case> cases() {
    // This is just the explanation, and the cases put "(in >> centre[d])" in front of it. The
    // three constants below hold complete expressions.
    const std::string ENDS = "centres file ends early or holds a non-number";
    const std::string REAL_ENDS =
        "(in >> x[d]) && \"real-data file ends early or holds a non-number\"";
    const std::string NOT_FINITE =
        "std::isfinite(out[i]) && \"distribution file: box corner, offset or probability not finite\"";
    const std::string CANNOT_REMOVE = "gone && \"a file at a name to be written cannot be removed\"";
    return {
        {"centres file missing",
         [](const TempDir& tmp) {
             // The run is made whole first and then one argument is exchanged, so the other inputs
             // stay good and cannot cause the refusal.
             auto args = Synthetic().write(tmp);
             args[1] = tmp.file("none");
             return args;
         },
         "in.is_open()", "brask", MAIN},
        {"distribution file missing",
         [](const TempDir& tmp) {
             auto args = Synthetic().write(tmp);
             args[2] = tmp.file("none");
             return args;
         },
         "ofile.is_open()", "brask", LOAD_DIST},
        {"distribution file is a directory",
         [](const TempDir& tmp) {
             auto args = Synthetic().write(tmp);
             // The temporary directory itself serves as the distribution file: it exists, so this
             // does not end in the "ofile.is_open()" failure of a missing file.
             args[2] = tmp.path();
             return args;
         },
         "isRegularFileOrMissing(path) && \"distribution file must be a regular file\"", "brask",
         LOAD_DIST,
         [](const TempDir& tmp) { EXPECT_FALSE(fileExists(tmp.file("out/global_STAT"))); }},
        {"distribution file of another DIM",
         synthetic([](Synthetic& s) { s.distBytes = distFile({}, DIM + 1); }),
         dimCheck(), "brask", LOAD_DIST},
        {"files of different DIMs",
         synthetic([](Synthetic& s) { s.centresText = "2 " + std::to_string(DIM + 1) + " 1 1 1 1 1 1 1 1 1 1 1 1"; }),
         "dim == tdim", "brask", BUILD_GLOBAL},
        {"more templates than objects",
         synthetic([](Synthetic& s) { s.templates = {pair(), pair(), pair()}; }),
         "nvobj >= objs", "brask", BUILD_GLOBAL},
        {"output directory missing", synthetic([](Synthetic& s) { s.outName = "none"; }),
         "ofile.is_open()", "brask", BUILD_GLOBAL},
        {"no templates for the objects", synthetic([](Synthetic& s) { s.templates = {}; }),
         "(objs > 0 || nvobj == 0) && \"no templates to place the objects at\"", "brask",
         BUILD_GLOBAL},
        {"output directory path of 116 characters",
         [](const TempDir& tmp) {
             auto args = Synthetic().write(tmp);
             // The directory exists, so its length alone is refused. It is one character over the
             // limit; the last test of this file runs with 115.
             args[3] = dirOfLength(tmp, 116);
             return args;
         },
         "std::strlen(from) <= MAX_DIR_LENGTH && \"output directory path longer than 115 characters\"",
         "brask", ANY},
        {"centres path of 1024 characters",
         [](const TempDir& tmp) {
             auto args = Synthetic().write(tmp);
             // The slash and 1023 letters make 1024 characters, the shortest path refused in this
             // mode. No such file is created: the length check has to come before any attempt to
             // open it.
             args[1] = "/" + longName(1023);
             return args;
         },
         "std::strlen(from) < size && \"input file path too long\"", "brask", ANY},
        {"centres file ends early",
         synthetic([](Synthetic& s) { s.centresText = centresFile({filled(10)}).replace(0, 1, "2"); }),
         "(in >> centre[d]) && \"" + ENDS + "\"", "brask", BUILD_GLOBAL,
         // The centres are read whole before the first object is written.
         [](const TempDir& tmp) { EXPECT_FALSE(fileExists(tmp.file("out/0"))); }},
        {"centres header not a number", synthetic([](Synthetic& s) { s.centresText = "two 2"; }),
         "(in >> nvobj) && tokenEnds(in) && \"centres file: number of objects missing or not an "
         "integer\"",
         "brask", MAIN},
        {"centre not a number",
         synthetic([](Synthetic& s) { s.centresText = "1 " + dimText() + " 1 x 1 1 1 1"; }),
         "(in >> centre[d]) && \"" + ENDS + "\"", "brask", BUILD_GLOBAL},
        {"negative number of objects",
         synthetic([](Synthetic& s) { s.centresText = "-1 " + dimText(); }),
         "nvobj >= 0 && \"centres file: negative number of objects\"", "brask", MAIN},
        {"number of objects beyond the file",
         synthetic([](Synthetic& s) { s.centresText = "99999999999 " + dimText() + " 1 1 1 1 1"; }),
         "nvobj <= bytesLeft(in) / 2 && \"centres file ends early\"", "brask", MAIN},
        {"distribution file ends early",
         synthetic([](Synthetic& s) {
             s.distBytes = distFile(s.templates);
             // Cuts off the last probability. For DIM 2, 44 bytes still follow the 8-byte header,
             // more than the 24 that one template needs at least, so the check on the number of
             // templates passes and the failure comes from reading the final float.
             s.distBytes.resize(s.distBytes.size() - 4);
         }),
         "in.gcount() == 4 && \"distribution file ends early\"", "brask", ANY},
        {"distribution file longer than its header declares",
         synthetic([](Synthetic& s) { s.distBytes = distFile(s.templates) + std::string(4, '\0'); }),
         "bytesLeft(ofile) == 0 && \"distribution file holds more than its header declares\"",
         "brask", ANY},
        {"number of templates beyond the file",
         synthetic([](Synthetic& s) {
             s.distBytes = distFile(s.templates);
             // Together with the next line this makes the first word, read little-endian,
             // 0x7fffffff or 2147483647. It is the largest positive value, so it must be refused
             // by comparison with the file's length, not as a negative number.
             s.distBytes[0] = s.distBytes[1] = s.distBytes[2] = '\xff';
             s.distBytes[3] = '\x7f';
         }),
         "count <= bytesLeft(in) / (8 + 8 * " + dimText() + ") && \"distribution file ends early\"", "brask", ANY},
        {"negative number of instances",
         synthetic([](Synthetic& s) {
             s.distBytes = distFile(s.templates);
             // Bytes 0 to 7 are the file header, 8 to 11 the template's identifier and 12 to 15
             // its number of instances. Setting the top byte turns the 2 into 0xff000002, which is
             // -16777214.
             s.distBytes[15] = '\xff';
         }),
         "n >= 0 && \"distribution file: negative number of instances\"", "brask", ANY},
        {"NaN offset", synthetic([](Synthetic& s) { s.templates[0].ins[1].at[0] = NaN; }),
         NOT_FINITE, "brask", ANY},
        {"infinite probability", synthetic([](Synthetic& s) { s.templates[0].ins[0].p = INF; }),
         NOT_FINITE, "brask", ANY},
        {"NaN box corner", synthetic([](Synthetic& s) { s.templates[0].high[DIM - 1] = NaN; }),
         NOT_FINITE, "brask", ANY},
        {"instance moved beyond the floats",
         synthetic([](Synthetic& s) {
             // Offset and centre are each finite and so pass the checks on reading. Their sum,
             // 6e38, exceeds the largest float (about 3.4e38) and becomes infinite when the
             // instance is placed.
             s.templates[0].ins[1].at = filled(3e38f);
             s.centres[0] = filled(3e38f);
         }),
         "std::isfinite(pos[d]) && \"instance position is not finite\"", "group", ANY},
        {"instance tree file cannot be created",
         [](const TempDir& tmp) {
             auto args = Synthetic().write(tmp);
             // Object 1 is blocked rather than object 0, so the run fails after one instance tree
             // has been written; the check below looks for that tree.
             mkdir(tmp.file("out/1").c_str(), 0755);  // a directory where file 1 goes
             return args;
         },
         CANNOT_REMOVE, "indexdir/filestream", REMOVE,
         [](const TempDir& tmp) { EXPECT_TRUE(fileExists(tmp.file("out/0"))); }},
        {"negative page size", synthetic([](Synthetic& s) { s.extra = {"-1"}; }),
         "pageK >= 0 && pageK <= MAX_PAGE_K && \"page size out of range\"", "brask", ANY},
        {"page size beyond 32 bits", synthetic([](Synthetic& s) { s.extra = {"99999999999"}; }),
         "pageK >= 0 && pageK <= MAX_PAGE_K && \"page size out of range\"", "brask", ANY},
        {"summary file does not fit the disk",
         synthetic([](Synthetic& s) {
             // An object with a single instance has a tree of one leaf, which stays under the
             // 4096-byte limit. The 600 summary records do not: at 8 * DIM bytes each they take
             // 9600 bytes for DIM 2. The limit therefore stops global_STAT and not an instance
             // tree.
             s.templates = {{0, filled(0), filled(0), {{filled(0), 1.0f}}}};
             s.centres.assign(600, filled(1));
         }),
         "!ofile.fail() && \"global_STAT was not written whole\"", "builder/index_output.h", FINISH,
         nullptr, 4096},

        {"real: data file missing",
         [](const TempDir& tmp) {
             mkdir(tmp.file("out").c_str(), 0755);
             return std::vector<std::string>{braskReal(), tmp.file("none"), tmp.file("out")};
         },
         "in.is_open()", "fileload", CREATE},
        {"real: output directory missing", real(oneObjectReal(), "none"), "ofile.is_open()",
         "fileload", CREATE},
        {"real: file of another DIM",
         [](const TempDir& tmp) {
             mkdir(tmp.file("out").c_str(), 0755);
             // A summary from an earlier build lies in the output directory, so the check below
             // can tell whether the input was refused before existing files were touched.
             writeFile(tmp.file("out/global_STAT"), "old records");
             writeFile(tmp.file("in.txt"), "1 " + std::to_string(DIM + 1) + " 0 0");
             return std::vector<std::string>{braskReal(), tmp.file("in.txt"), tmp.file("out")};
         },
         dimCheck(), "fileload", CREATE,
         [](const TempDir& tmp) {
             EXPECT_EQ(readFile(tmp.file("out/global_STAT")), "old records");  // left as it was
             EXPECT_FALSE(fileExists(tmp.file("out/0")));
         }},
        {"real: file ends early", real("2" + oneObjectReal().substr(1)),
         "(in >> id) && \"real-data file: object identifier missing or not an "
         "integer\"",
         "fileload", CREATE,
         [](const TempDir& tmp) { EXPECT_FALSE(fileExists(tmp.file("out/0"))); }},
        {"real: coordinate not a number", real("1 " + dimText() + " 0 1 0 1 y 1 1 1"), REAL_ENDS,
         "fileload", CREATE},
        {"real: instances cut short", real(oneObjectReal().replace(6, 1, "3")),
         "(in >> insId) && \"real-data file: instance identifier missing or not "
         "an integer\"",
         "fileload", CREATE},
        {"real: negative number of instances", real("1 " + dimText() + " 0 -2"),
         "n >= 0 && \"real-data file: negative number of instances\"", "fileload", CREATE},
        {"real: instance tree file cannot be created",
         [](const TempDir& tmp) {
             // real() returns a setup, which is run at once to get the good files and arguments.
             // The file's single object is number 0, so its name is the one to block.
             auto args = real(oneObjectReal())(tmp);
             mkdir(tmp.file("out/0").c_str(), 0755);
             return args;
         },
         CANNOT_REMOVE, "indexdir/filestream", REMOVE},
        {"real: output directory path of 116 characters",
         [](const TempDir& tmp) {
             writeFile(tmp.file("in.txt"), oneObjectReal());
             return std::vector<std::string>{braskReal(), tmp.file("in.txt"), dirOfLength(tmp, 116)};
         },
         "std::strlen(from) <= MAX_DIR_LENGTH && \"output directory path longer than 115 characters\"",
         "brask", ANY},
        {"real: data file path of 128 characters",
         [](const TempDir& tmp) {
             mkdir(tmp.file("out").c_str(), 0755);
             // The slash and 127 letters make 128 characters. The expression is the one used for
             // the centres path, but the limit in this mode is 127 instead of 1023.
             return std::vector<std::string>{braskReal(), "/" + longName(127), tmp.file("out")};
         },
         "std::strlen(from) < size && \"input file path too long\"", "brask", ANY},
        {"real: summary file does not fit the disk",
         [](const TempDir& tmp) {
             // As in the synthetic case, 600 objects of one instance keep each tree small while
             // their summary records outgrow the 4096 bytes.
             std::vector<std::vector<std::vector<float>>> objects(600, {filled(1)});
             writeFile(tmp.file("in.txt"), realFile(objects));
             mkdir(tmp.file("out").c_str(), 0755);
             return std::vector<std::string>{braskReal(), tmp.file("in.txt"), tmp.file("out")};
         },
         "!ofile.fail() && \"global_STAT was not written whole\"", "builder/index_output.h", FINISH,
         nullptr, 4096},
    };
}

// Each case builds its input in a directory of its own, runs the program and compares the last
// line of standard error with program, source, function and expression. The line number is left
// out of the comparison, so edits that merely move an assertion do not break the test.
TEST(BuilderFailure, EveryFailureEndsWithItsMessageAndNoGlobal) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::vector<std::string> args = c.setup(tmp);
        RunResult r = runProgram(args, c.fileSizeLimit);
        EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
        std::vector<std::string> lines = splitLines(r.err);
        // lines.back() below needs at least one line. A failed ASSERT leaves the whole test, so
        // the cases after this one are not run then.
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        // A name without a slash belongs to builder/. The next line adds .cpp unless the name
        // already has a dot, which keeps the header index_output.h as it is.
        std::string source = c.source.find('/') == std::string::npos ? "builder/" + c.source : c.source;
        if (source.find('.') == std::string::npos) source += ".cpp";
        std::string prefix = args[0] + ": " + source + ":";
        std::string suffix = ": Assertion `" + c.expr + "' failed.";
        EXPECT_NE(last.find(prefix), std::string::npos) << last;
        // Without this the subtraction below would wrap round for a short line and substr would
        // throw.
        ASSERT_GE(last.size(), suffix.size());
        EXPECT_EQ(last.substr(last.size() - suffix.size()), suffix) << last;
        if (!c.function.empty()) {
            EXPECT_NE(last.find(": " + c.function + ": Assertion"), std::string::npos) << last;
        }
        // The output directory is argument 3 in synthetic mode and argument 2 in real-data mode.
        const std::string& dir = args[0] == brask() ? args[3] : args[2];
        // A file named global marks a finished index, so a refused run must not leave one. The
        // directory passed can differ from "out", as with the 116-character path or the name
        // "none", hence the two checks.
        EXPECT_FALSE(fileExists(dir + "/global"));
        EXPECT_FALSE(fileExists(tmp.file("out/global")));
        if (c.after) c.after(tmp);
    }
}

// The limits are inclusive: a directory path of 115 characters is used.
TEST(BuilderFailure, OutputDirectoryOf115CharactersIsAccepted) {
    TempDir tmp;
    std::vector<std::string> args = Synthetic().write(tmp);
    // Replaces the usual "out", so the files checked below can have come only through the long
    // path.
    args[3] = dirOfLength(tmp, 115);
    RunResult r = runProgram(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(args[3] + "/global_STAT"));
    EXPECT_TRUE(fileExists(args[3] + "/global"));
}

}  // namespace

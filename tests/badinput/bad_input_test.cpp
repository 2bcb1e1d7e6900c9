// Bad inputs of both programs, end to end, one row each: the input, the
// expression and source file of the failure message, and the status. No run
// may end with a signal or a sanitizer report. A build that fails where an
// earlier build left a complete index must either leave the directory as it
// was or leave one that the query program refuses.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "builder_files.h"
#include "check.h"

namespace {

namespace fs = std::filesystem;

// The result serves both as the command to run and as the program name that expectRefused looks
// for at the head of the failure message. With a DIM of 3 it ends in x_zorv-d3.
std::string zorv(int dim = DIM) { return binPath("x_zorv-d" + std::to_string(dim)); }
// Some dimensionality that differs from DIM: 3 for a DIM of 2, and 2 for a DIM of 3 or 5.
// buildIndexes runs the brask of this dimensionality, so that program must be built too.
int otherDim() { return DIM == 2 ? 3 : 2; }

// Bytes with the high bit set: no number, no blank, and as words of a
// binary file negative integers.
std::string garbage(size_t n) {
    std::string s;
    // The start value is fixed, so each run gets the same bytes and a failure can be repeated. It
    // must not be 0: the shifts and xors would keep x at 0 and each byte would come out as 0x80.
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += char(0x80 | (x & 0x7f));
    }
    return s;
}

// A keep beyond the end returns the whole text, since substr clamps the length; nothing is padded.
std::string cut(const std::string& s, size_t keep) { return s.substr(0, keep); }

// The expected end of a refused run: the last line of standard error is
// "<program>: <source>:<line>: <function>: Assertion `<expr>' failed."
struct Refusal {
    // Compared character for character with the end of the message, including the quoted
    // explanation inside the condition. Rewording a check in the programs means changing the text
    // here as well.
    std::string expr;
    std::string source;  // e.g. "builder/brask.cpp"
};

// The line number and the function name stand between the two compared parts and are left out of
// the comparison, so moving a check inside its source file breaks no row. ASSERT_ leaves this
// helper alone; the calling test goes on, already marked as failed.
void expectRefused(const RunResult& r, const std::string& program, const Refusal& want) {
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // brask's progress stars share the line with the message.
    const std::string& last = lines.back();
    std::string head = program + ": " + want.source + ":";
    std::string tail = ": Assertion `" + want.expr + "' failed.";
    // A search rather than a comparison at the start of the line, since other output may come
    // before the program name.
    EXPECT_NE(last.find(head), std::string::npos) << last;
    // Must come before the next line: with a shorter last line the unsigned subtraction would wrap
    // around and substr would throw instead of reporting a failure.
    ASSERT_GE(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
}

// Good inputs: template 0 has 20 instances (instance trees of several
// nodes), template 1 three; 100 objects, object 0 below every other one so
// that the query program loads it first; a real-data file of 50 objects.
std::vector<Template> goodTemplates() {
    // Fields in order: identifier, lower and upper bound of the box, instances. The instances
    // added below must stay inside these bounds, 0 to 1 for many and 0 to 2 for few.
    Template many{0, filled(0), filled(1), {}}, few{1, filled(0), filled(2), {}};
    for (int k = 0; k < 20; ++k) {
        std::vector<float> at(DIM);
        // Offsets run from 0 to 1.0 in steps of 0.1, the width of the box. For k = 4 and d = 0, 4
        // * 3 = 12 leaves 1 modulo 11, hence 0.1.
        for (int d = 0; d < DIM; ++d) at[d] = float((k * (d + 3)) % 11) / 10.0f;
        // 20 instances of 0.05 sum to 1. The row with probabilities that sum to 10 shows what
        // becomes of other weights.
        many.ins.push_back({at, 0.05f});
    }
    few.ins = {{filled(0), 0.25f}, {filled(1), 0.25f}, {filled(2), 0.5f}};
    return {many, few};
}

std::vector<std::vector<float>> goodCentres() {
    std::vector<std::vector<float>> cs;
    for (int i = 0; i < 100; ++i) {
        std::vector<float> c(DIM);
        // Objects other than 0 get coordinates from 10 to 106, clear of object 0 at the origin.
        // Object 1 starts at 10 + 7 = 17 and 10 + 9 = 19. The rows that swap two records or two
        // instance trees need this distance between objects 0 and 1.
        for (int d = 0; d < DIM; ++d) c[d] = i == 0 ? 0.0f : float(10 + (i * (2 * d + 7)) % 97);
        cs.push_back(c);
    }
    return cs;
}

std::vector<std::vector<std::vector<float>>> goodObjects() {
    std::vector<std::vector<std::vector<float>>> objects;
    for (int i = 0; i < 50; ++i) {
        std::vector<std::vector<float>> ins;
        // Object i has i % 12 + 1 instances: one for object 0, two for object 1, twelve for object
        // 11. The row that writes 2e0 as a number of instances replaces the 2 of object 1.
        for (int k = 0; k <= i % 12; ++k) {
            std::vector<float> at(DIM);
            // Object 0 has the single instance k = 0 and so lies at the origin; the others have
            // coordinates from 20 to 102.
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
    // goodTemplates sizes its positions by DIM, so a file that the other brask accepts is put
    // together here word by word.
    const int d = otherDim();
    std::string b;
    // The header words: one template, the dimensionality, then the template's identifier 0 and its
    // two instances. These are the words at bytes 0, 4, 8 and 12, the offsets that the
    // distribution rows of buildRows overwrite.
    for (int v : {1, d, 0, 2}) putInt32(b, v);
    // The box follows, first the d lower bounds of 0, then the d upper bounds of 1. The two
    // instances sit on its opposite corners with a weight of 0.5 each.
    for (int k = 0; k < 2 * d; ++k) putFloat(b, k < d ? 0.0f : 1.0f);
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < d; ++j) putFloat(b, float(k));
        putFloat(b, 0.5f);
    }
    return b;
}

std::string otherCentresFile() {
    // The number of objects must match goodCentres. global_STAT holds 8 * d bytes per object, so
    // 100 objects give 1600 bytes for d = 2 and 2400 for d = 3, and the sizes differ. With 150
    // objects of d = 2 the size would be 2400 as well, and the row that copies the other
    // global_STAT would pass the size check.
    std::string s = "100 " + std::to_string(otherDim()) + "\n";
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < otherDim(); ++j) s += std::to_string((i * (j + 3)) % 89) + " ";
        s += "\n";
    }
    return s;
}

// The inputs of one brask run, good until a row spoils them.
struct Build {
    // Chooses the program and which inputs are used: realData when true; centres, dist and extra
    // when false. Spoiling an input of the mode that is not chosen has no effect.
    bool real = false;
    std::string centres = centresFile(goodCentres());
    std::string dist = distFile(goodTemplates());
    std::string realData = realFile(goodObjects());
    std::string out = "out";             // output directory, below the test's directory
    std::vector<std::string> extra = {"1"};  // page size argument (synthetic mode)
    long long fileSizeLimit = 0;  // bytes, set by the test harness
    // In kilobytes, so 4 gives the same 4096 bytes as the row that sets fileSizeLimit. 0 leaves
    // the command without a shell around it.
    int shellUlimitKB = 0;        // the same from a shell's ulimit -f, signal not ignored

    // Writes the input files into tmp as a side effect, over those of an earlier call. A test that
    // first builds a good index in the same tmp must call this after buildGood, or the good inputs
    // would replace the spoilt ones.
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
        // exec puts the program in the place of the shell, so the status or signal seen by the
        // test is the program's own. The first argument after the script becomes $0, here the
        // program, and the quoted \"$@\" passes the rest on unchanged.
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
        // Skips \".\" and \"..\", and with them any other name that starts with a dot. Entries are
        // read through links, so a test that cares about links has to look at them separately with
        // lstat.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files[e->d_name] = readFile(dir + "/" + e->d_name);
        closedir(d);
    }
    return files;
}

// Takes the mode alone from inputs and builds from a fresh Build, so it may be handed one that a
// row has already spoilt. It overwrites the input files in tmp.
void buildGood(const Build& inputs, const TempDir& tmp) {
    Build good;
    good.real = inputs.real;
    // The result is not looked at, because the directory may exist already, as in the
    // out-of-memory test, which builds into the same place a second time.
    mkdir(tmp.file("out").c_str(), 0755);
    RunResult r = runProgram(good.args(tmp));
    ASSERT_EQ(r.status, 0) << r.err;
}

// One spoilt input and the check expected to stop it. The text of the refusal names the first
// check to fail, so a row also fixes which of several possible complaints comes first.
struct BuildRow {
    const char* name;
    std::function<void(Build&)> spoil;
    Refusal refusal;
};

const std::string ENDS = "centres file ends early or holds a non-number";
// The escaped quotes are part of the expected text: the explanation is a string inside the checked
// condition and is printed with it.
const std::string CENTRES_COUNT =
    "(in >> nvobj) && tokenEnds(in) && \"centres file: number of objects missing or not an integer\"";
// Here the check calls a member of the reader, while REAL_MORE below names a free function that
// takes the stream, so the two texts cannot share one constant.
const std::string CENTRES_MORE =
    "in.onlyWhiteSpaceLeft() && \"centres file holds more than its header declares\"";
const std::string DIST_ENDS = "in.gcount() == 4 && \"distribution file ends early\"";
const std::string REAL_ENDS = "real-data file ends early or holds a non-number";
const std::string REAL_MORE =
    "onlyWhiteSpaceLeft(in) && \"real-data file holds more than its header declares\"";
// Uses REAL_ENDS and must stay below it: constants at namespace scope in one file are initialised
// in the order of their definitions.
const std::string REAL_COORDINATE = "(in >> x[d]) && tokenEnds(in) && \"" + REAL_ENDS + "\"";

// The text with its last number, and what follows it, replaced by tail.
std::string withLastNumber(const std::string& text, const std::string& tail) {
    // Steps back over trailing white space to the last character of the last number, then to the
    // blank before it. \"1 2\\n3 40 \\n\" with the tail 5abc becomes \"1 2\\n3 5abc\". The line
    // end goes too, so a tail without one puts the number at the very end of the file.
    size_t end = text.find_last_not_of(" \r\n\t");
    return text.substr(0, text.find_last_of(" \r\n\t", end) + 1) + tail;
}

// The refusal of an integer field of the real-data file, read into `var`.
std::string realInteger(const std::string& var, const std::string& field) {
    // For n and \"number of instances\" this gives (in >> n) && tokenEnds(in) followed by the
    // quoted explanation. The name of the variable in the reader is therefore part of the
    // expectation.
    return "(in >> " + var + ") && tokenEnds(in) && \"real-data file: " + field +
           " missing or not an integer\"";
}

// Named by rows of both modes, since both builders refuse such objects with the same checks. These
// inputs are well formed as text or binary, so the readers let them through and the summary stops
// them.
const std::string SUMMARY = "builder/summary.h";
const std::string NO_INSTANCES = "n > 0 && \"an object without instances\"";
const std::string NOT_FINITE = "finite && \"summary of an object is not finite\"";

// Each row runs in a directory of its own, so rows may be added or reordered freely.
std::vector<BuildRow> buildRows() {
    const std::string BRASK = "builder/brask.cpp", FILELOAD = "builder/fileload.cpp",
                      DISKFILE = "index/diskfile.cpp";
    // The message shows the value of DIM and not its name, for example \"dim == 3\". The centres
    // file is held against tdim instead, so its row spells out another text.
    const std::string dimCheck = "dim == " + dimText();
    // The centres text starts with \"100 \" and the dimensionality, hence positions 0 and 4 in the
    // rows. Writing 99 over 100 leaves one line too many. In the distribution file bytes 0 to 3
    // count the templates and bytes 12 to 15 the instances of the first one. The bytes 10 27 00 00
    // are 10000 templates, ff ff ff 7f are 2147483647 instances. For a DIM of 3, half of the 440
    // bytes leaves room for at most 12 instances of 16 bytes where 20 are announced.
    return {
        // Centres file.
        {"centres file empty", [](Build& b) { b.centres = ""; }, {CENTRES_COUNT, BRASK}},
        {"centres file garbage", [](Build& b) { b.centres = garbage(600); },
         {CENTRES_COUNT, BRASK}},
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
         {CENTRES_COUNT, BRASK}},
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
         {realInteger("count", "number of objects"), FILELOAD}},
        {"real: file garbage", [](Build& b) { b.real = true; b.realData = garbage(900); },
         {realInteger("count", "number of objects"), FILELOAD}},
        {"real: more objects announced than present",
         [](Build& b) {
             b.real = true;
             // The text begins with the count 50. With 60 announced, the reader looks for the
             // identifier of a 51st object and meets the end of the file.
             b.realData.replace(0, 2, "60");
         },
         {realInteger("id", "object identifier"), FILELOAD}},
        {"real: file truncated in an instance line",
         [](Build& b) {
             b.real = true;
             // Cuts at the last blank, which removes the last coordinate together with its line
             // end. The instance line before it stays intact up to that coordinate, so the
             // coordinate check is the one to fail.
             b.realData = cut(b.realData, b.realData.rfind(' '));
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: header of another DIM",
         [](Build& b) { b.real = true; b.realData = realFile(goodObjects(), otherDim()); },
         {dimCheck, FILELOAD}},
        {"real: instance count beyond the file",
         [](Build& b) {
             b.real = true;
             // One object that announces 99999999999 instances and has one. The count is beyond 32
             // bits but is expected to be read without complaint; the refusal comes from the
             // identifier of the second instance, where the text ends.
             b.realData = "1 " + dimText() + "\n0 99999999999\n0";
             for (int d = 0; d < DIM; ++d) b.realData += " 1";
         },
         {realInteger("insId", "instance identifier"), FILELOAD}},
        {"real: coordinate beyond the floats",
         [](Build& b) {
             b.real = true;
             // 1e39 is a well-formed number but lies above the largest float, about 3.4e38, so the
             // extraction itself fails.
             b.realData.replace(b.realData.rfind(' ') + 1, std::string::npos, "1e39\n");
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: output directory is a file",
         [](Build& b) { b.real = true; b.out = "real.txt"; }, {"ofile.is_open()", FILELOAD}},
        {"real: disk full while writing global",
         [](Build& b) { b.real = true; b.fileSizeLimit = 3000; }, {"m_dataFile.good()", DISKFILE}},

        // Numbers that do not fit their fields, numbers read only in part
        // (the last one of the file too), and data past the declared count.
        {"centres count with a fraction",
         [](Build& b) { b.centres.replace(0, 3, "100.5"); }, {CENTRES_COUNT, BRASK}},
        {"centres dimensionality with an exponent",
         [](Build& b) { b.centres.replace(4, 1, dimText() + "e0"); },
         {"(in >> dim) && tokenEnds(in) && \"centres file: dimensionality missing or not an "
          "integer\"",
          BRASK}},
        {"last centre coordinate 0x1p3, the end of the file",
         [](Build& b) { b.centres = withLastNumber(b.centres, "0x1p3"); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        {"last centre coordinate 5abc",
         [](Build& b) { b.centres = withLastNumber(b.centres, "5abc\n"); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        {"centre coordinate 1.5.3",
         [](Build& b) { b.centres.replace(b.centres.find('\n') + 1, 1, "1.5.3"); },
         {"(in >> centre[d]) && \"" + ENDS + "\"", BRASK}},
        {"one centre more than declared", [](Build& b) { b.centres.replace(0, 3, "99 "); },
         {CENTRES_MORE, BRASK}},
        {"a number after the last centre", [](Build& b) { b.centres += "7"; },
         {CENTRES_MORE, BRASK}},
        {"real-data file as the centres file", [](Build& b) { b.centres = realFile(goodObjects()); },
         {CENTRES_MORE, BRASK}},
        {"real: number of objects with a fraction",
         [](Build& b) { b.real = true; b.realData.replace(0, 2, "50.0"); },
         {realInteger("count", "number of objects"), FILELOAD}},
        {"real: dimensionality with an exponent",
         [](Build& b) { b.real = true; b.realData.replace(3, 1, dimText() + "e0"); },
         {realInteger("dim", "dimensionality"), FILELOAD}},
        {"real: object identifier 1.5",
         [](Build& b) { b.real = true; b.realData.replace(b.realData.find("\n101 "), 4, "\n1.5"); },
         {realInteger("id", "object identifier"), FILELOAD}},
        {"real: number of instances with an exponent",
         [](Build& b) { b.real = true; b.realData.replace(b.realData.find("\n101 ") + 5, 1, "2e0"); },
         {realInteger("n", "number of instances"), FILELOAD}},
        {"real: instance identifier with a fraction",
         [](Build& b) { b.real = true; b.realData.replace(b.realData.find("\n50 "), 3, "\n50.5"); },
         {realInteger("insId", "instance identifier"), FILELOAD}},
        {"real: last coordinate 0x1p3",
         [](Build& b) {
             b.real = true;
             // The 0x1p3 is followed by a line end here; the centres row with the same number ends
             // the file with it. The two rows on 5abc are the other way round, so each reader
             // meets a half-read number in both positions.
             b.realData = withLastNumber(b.realData, "0x1p3\n");
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: last coordinate 5abc, the end of the file",
         [](Build& b) {
             b.real = true;
             b.realData = withLastNumber(b.realData, "5abc");
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: one object more than declared",
         [](Build& b) { b.real = true; b.realData.replace(0, 2, "49"); }, {REAL_MORE, FILELOAD}},
        {"real: a probability column",
         [](Build& b) {
             b.real = true;
             // The first object needs two instances. After the extra number on its first line the
             // reader expects another instance identifier and gets 0.5, of which an integer read
             // takes the 0 and stops at the point. With one instance the complaint would come from
             // an object identifier.
             b.realData = realFile({{filled(1), filled(2)}, {filled(5)}});
             // Instance lines are found by their identifiers, which start with 5, and object lines
             // are passed over. Each insertion goes before the line end, and the search resumes
             // behind the start of the line just changed, so the loop moves on to the end of the
             // text.
             for (size_t at = b.realData.find("\n50 "); at != std::string::npos;
                  at = b.realData.find("\n5", at + 1))
                 b.realData.insert(b.realData.find('\n', at + 1), " 0.5");
         },
         {realInteger("insId", "instance identifier"), FILELOAD}},

        // Objects and summaries that the query program would refuse.
        {"an object whose template has no instances",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             // The template keeps its header and box with a count of 0, so the file itself is
             // consistent and the fault shows when an object of this template is summed up.
             ts[1].ins.clear();
             b.dist = distFile(ts);
         },
         {NO_INSTANCES, SUMMARY}},
        {"an object whose variance is beyond the floats",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             // The box must grow with the instances, so that the variance is what gets refused and
             // not a position outside the box.
             ts[1].low = filled(-3e38f);
             ts[1].high = filled(3e38f);
             // Both values fit in a float and their weighted mean offset is 0, but the squared
             // distance from it is about 9e76, far beyond the largest float of about 3.4e38.
             ts[1].ins = {{filled(-3e38f), 0.5f}, {filled(3e38f), 0.5f}};
             b.dist = distFile(ts);
         },
         {NOT_FINITE, SUMMARY}},
        {"probabilities that sum to 10",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             // The expected position is a weighted sum, so it grows with the weights. In dimension
             // 0 the 20 offsets sum to 9.7; times 0.5 that gives 4.85, past the upper bound of 1
             // of the template's box.
             for (Instance& i : ts[0].ins) i.p = 0.5f;
             b.dist = distFile(ts);
         },
         {"within && \"expected position outside the object's box\"", SUMMARY}},
        {"real: an object without instances",
         [](Build& b) {
             b.real = true;
             std::vector<std::vector<std::vector<float>>> objects = goodObjects();
             // Object 7 had eight instances and is now announced with none, while the number of
             // objects stays at 50.
             objects[7].clear();
             b.realData = realFile(objects);
         },
         {NO_INSTANCES, SUMMARY}},
        {"real: a variance beyond the floats",
         [](Build& b) {
             b.real = true;
             std::vector<std::vector<std::vector<float>>> objects = goodObjects();
             // The same overflow as in the distribution row: two instances at opposite ends of the
             // float range, each of which can be read.
             objects[3] = {filled(-3e38f), filled(3e38f)};
             b.realData = realFile(objects);
         },
         {NOT_FINITE, SUMMARY}},
    };
}

TEST(BadInput, BuilderRefusesAndLeavesNoIndexThatPassesForComplete) {
    for (const BuildRow& row : buildRows()) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        Build b;
        row.spoil(b);
        // The order matters. The good build comes first and leaves a complete index; the snapshot
        // records it; then args writes the spoilt inputs over the good ones for the run under
        // test.
        buildGood(b, tmp);
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        std::vector<std::string> args = b.args(tmp);
        RunResult r = runProgram(args, b.fileSizeLimit);
        expectRefused(r, b.real ? braskReal() : brask(), row.refusal);

        // An untouched directory still holds the complete index of the good build, which the query
        // may answer from. Past this line the failed build has changed something, and then the
        // query has to refuse.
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
    // A header that declares no objects, and below it a distribution file without templates: both
    // are valid, and the build must end with status 0.
    empty.centres = "0 " + dimText() + "\n";
    empty.dist = distFile({});
    mkdir(tmp.file("out").c_str(), 0755);
    ASSERT_EQ(runProgram(empty.args(tmp)).status, 0);
    Build failing;
    // Half of the good centres file, as in the truncation row. Both builds write to the default
    // directory out.
    failing.centres = cut(failing.centres, failing.centres.size() / 2);
    RunResult r = runProgram(failing.args(tmp));
    ASSERT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    RunResult q = runProgram({zorv(), tmp.file("out")});
    // Stricter than the row test, which also accepts an unchanged directory. Here the query must
    // fail to open a file, the same refusal as for an index whose global is missing.
    expectRefused(q, zorv(), {"m_dataFile.is_open()", "index/diskfile.cpp"});
}

// A global that is a directory cannot go before the build writes: the
// build stops before it writes anything.
TEST(BadInput, AnEarlierGlobalThatCannotBeRemovedStopsTheBuild) {
    TempDir tmp;
    mkdir(tmp.file("out").c_str(), 0755);
    mkdir(tmp.file("out/global").c_str(), 0755);
    // The file inside matters: an empty directory could be removed by a plain remove, one with an
    // entry cannot.
    writeFile(tmp.file("out/global/kept"), "");
    RunResult r = runProgram(Build().args(tmp));
    expectRefused(r, brask(),
                  {"gone && \"the global of an earlier build cannot be removed\"",
                   "builder/earlier_index.h"});
    // global_STAT stands for the files a build writes; its absence shows that the build stopped
    // before that point.
    EXPECT_FALSE(fileExists(tmp.file("out/global_STAT")));
}

// Runs f in each mode on good inputs, with their index built in tmp/out.
void inBothModes(const std::function<void(const Build&, const TempDir&)>& f) {
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real-data mode" : "synthetic mode");
        TempDir tmp;
        Build b;
        b.real = real;
        buildGood(b, tmp);
        f(b, tmp);
    }
}

// Well-formed text in any layout of white space builds the same index:
// CRLF line ends, tabs and runs of blanks, blank lines, no final line end.
TEST(BadInput, WhiteSpaceLayoutsOfTheTextInputsBuildTheSameIndex) {
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, because the replacement contains what it
        // replaces: \"\\r\\n\" holds \"\\n\". With \"a\\nb\" the match is at 1 and the next search
        // starts at 3; starting at 2 would find the same line end again, without end.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    // Each layout changes white space alone and keeps the numbers and their order. The last one
    // strips blanks and line ends from the end, so the final number is ended by the end of the
    // file, which the readers must accept.
    const std::vector<std::function<std::string(const std::string&)>> layouts = {
        [&](const std::string& t) { return replaced(t, "\n", "\r\n"); },
        [&](const std::string& t) { return "\n\n" + replaced(t, " ", " \t  ") + "\t \r\n\n"; },
        [](const std::string& t) { return t.substr(0, t.find_last_not_of(" \n") + 1); },
    };
    inBothModes([&](const Build& b, const TempDir& tmp) {
        std::map<std::string, std::string> plain = snapshot(tmp.file("out"));
        for (size_t i = 0; i < layouts.size(); ++i) {
            SCOPED_TRACE(i);
            Build laid = b;
            // Each layout gets a directory of its own next to out, so files left by one build
            // cannot make up for files missing from another.
            laid.out = "laid" + std::to_string(i);
            (b.real ? laid.realData : laid.centres) = layouts[i](b.real ? b.realData : b.centres);
            mkdir(tmp.file(laid.out).c_str(), 0755);
            RunResult r = runProgram(laid.args(tmp));
            ASSERT_EQ(r.status, 0) << r.err;
            // Compares names and bytes of all listed files. The plain truth value keeps a failure
            // from printing whole binary indexes.
            EXPECT_TRUE(snapshot(tmp.file(laid.out)) == plain);
        }
    });
}

// A build that finds its output directory locked by another build stops
// before it changes anything; once the lock is gone it builds.
TEST(BadInput, BuildRefusesADirectoryThatAnotherBuildIsWriting) {
    inBothModes([](const Build& b, const TempDir& tmp) {
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        // The lock is taken on the directory itself, through a descriptor that is open for
        // reading; flock needs no write access.
        int fd = open(tmp.file("out").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        // The lock belongs to this open of the directory, so a build that opens the directory
        // itself conflicts with it. LOCK_NB makes the test fail at once instead of waiting if
        // something else holds the lock.
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        RunResult r = runProgram(b.args(tmp));
        // Closing the descriptor releases the lock, so the build further down can take it.
        close(fd);
        expectRefused(r, b.real ? braskReal() : brask(),
                      {"outputDirectoryNotBeingWrittenByAnotherBuild && \"output directory is "
                       "being written by another build\"",
                       "builder/earlier_index.h"});
        EXPECT_TRUE(snapshot(tmp.file("out")) == before);
        // The same arguments now succeed, which shows that the lock was the cause of the refusal
        // and that the refused run left nothing behind that blocks a later one.
        EXPECT_EQ(runProgram(b.args(tmp)).status, 0);
    });
}

// Links at the names a build writes are replaced, never written through:
// to a file of the user's, to /dev/null, to a name that does not exist.
TEST(BadInput, BuildReplacesLinksAtTheNamesItWrites) {
    // Takes its Build by value, because it changes the output directory; inBothModes hands out a
    // const reference.
    inBothModes([](Build b, const TempDir& tmp) {
        std::map<std::string, std::string> clean = snapshot(tmp.file("out"));
        writeFile(tmp.file("mine"), "the user's file");
        b.out = "linked";
        mkdir(tmp.file("linked").c_str(), 0755);
        // The numbers are instance trees, the other two names the files of the whole index. Three
        // links lead to the same user file, so writing through one of them would show in its text.
        const std::map<std::string, std::string> links = {
            {"3", tmp.file("mine")},        {"1", "/dev/null"},
            {"0", tmp.file("nowhere")},     {"global_STAT", tmp.file("mine")},
            {"global", tmp.file("mine")}};
        for (const auto& l : links)
            ASSERT_EQ(symlink(l.second.c_str(), tmp.file("linked/" + l.first).c_str()), 0);
        RunResult r = runProgram(b.args(tmp));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(tmp.file("mine")), "the user's file");
        // Opening a dangling link for writing would create its target, so the target must still be
        // missing.
        EXPECT_FALSE(fileExists(tmp.file("nowhere")));
        for (const auto& l : links) {
            struct stat st;
            // lstat looks at the name itself. stat would follow a link that was left in place and
            // report the regular file behind it.
            ASSERT_EQ(lstat(tmp.file("linked/" + l.first).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << l.first;
        }
        // The index must also equal the one built into a directory without links, so replacing the
        // links lost no data.
        EXPECT_TRUE(snapshot(tmp.file("linked")) == clean);
    });
}

// A distribution file that cannot be seeked (here a pipe) is refused, and
// opening a named pipe that no one writes must not wait for a writer.
TEST(BadInput, DistributionFileMustBeARegularFile) {
    const Refusal refusal = {
        "isRegularFileOrMissing(path) && \"distribution file must be a regular file\"",
        "builder/brask.cpp"};
    TempDir tmp;
    Build b;
    // Called for its side effect too: it writes centres.txt and dist.bin. Positions 0 to 3 are the
    // program, the centres, the distribution and the output directory, which the commands below
    // rely on.
    std::vector<std::string> args = b.args(tmp);
    mkdir(tmp.file("out").c_str(), 0755);
    // <(...) is a bash feature that hands the program the name of a pipe, so the shell must be
    // bash. The good distribution file flows through that pipe: its content is valid and its kind
    // is what gets refused.
    RunResult piped = runProgram({"/bin/bash", "-c", "exec \"$0\" \"$1\" <(cat \"$2\") \"$3\" 1",
                                  args[0], args[1], args[2], args[3]});
    expectRefused(piped, brask(), refusal);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0644), 0);
    // Opening a named pipe for reading blocks until a writer comes. The check therefore has to
    // precede the open, or this run would hang.
    args[2] = tmp.file("fifo");
    expectRefused(runProgram(args), brask(), refusal);
    // No index was built here beforehand, so an empty directory means that neither run wrote
    // anything.
    EXPECT_TRUE(snapshot(tmp.file("out")).empty());
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif

// Both programs end an allocation that finds no memory in the failure
// form: brask with a 2000000 KB page, x_zorv with a global whose page is
// 1600000000 bytes (a sparse file), each under ulimit -v 1000000.
// Not under the address sanitizer: its shadow memory exceeds the limit.
#ifndef UNDER_ADDRESS_SANITIZER
TEST(BadInput, OutOfMemoryEndsInTheFailureForm) {
    const Refusal refusal = {"memoryLeftForTheAllocation && \"out of memory\"", "index/check.cpp"};
    auto limited = [](std::vector<std::string> args) {
        // ulimit -v counts in kilobytes, so the limit is 1024000000 bytes. Both the page of
        // 2000000 KB and the one of 1600000000 bytes are larger. exec keeps the program's own
        // status and name, as expectRefused needs them.
        args.insert(args.begin(), {"/bin/bash", "-c", "ulimit -v 1000000 && exec \"$0\" \"$@\""});
        return args;
    };
    TempDir tmp;
    Build b;
    b.extra = {"2000000"};
    mkdir(tmp.file("out").c_str(), 0755);
    expectRefused(runProgram(limited(b.args(tmp))), brask(), refusal);
    EXPECT_TRUE(snapshot(tmp.file("out")).empty());

    buildGood(Build(), tmp);
    // Fits the signed 32-bit word that holds the page size, whose largest value is 2147483647.
    const int page = 1600000000;
    std::string header;
    putInt32(header, page);
    writeFile(tmp.file("out/global"), header);
    // Extends the file from its 4 bytes to one whole page without writing the rest, so the
    // announced page size agrees with the length of the file.
    ASSERT_EQ(truncate(tmp.file("out/global").c_str(), page), 0);
    expectRefused(runProgram(limited({zorv(), tmp.file("out")})), zorv(), refusal);
}
#endif

// An index directory built by brask, then spoilt by a row.
struct IndexRow {
    const char* name;
    // Gets tmp for the index of the other DIM in tmp/other, and dir as the copy it may damage. It
    // must leave tmp/out alone, since later rows are copied from there.
    std::function<void(const TempDir& tmp, const std::string& dir)> spoil;
    Refusal refusal;
};

// A good index of this DIM in tmp/out and one of the other DIM in tmp/other.
void buildIndexes(const TempDir& tmp) {
    buildGood(Build(), tmp);
    writeFile(tmp.file("other-centres.txt"), otherCentresFile());
    writeFile(tmp.file("other-dist.bin"), otherDistFile());
    mkdir(tmp.file("other").c_str(), 0755);
    // The same page size argument as the good build uses, so the two indexes differ in
    // dimensionality and data.
    RunResult r = runProgram({binPath("brask-d" + std::to_string(otherDim())),
                              tmp.file("other-centres.txt"), tmp.file("other-dist.bin"),
                              tmp.file("other"), "1"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The file is read completely before it is written again, so f may use the old bytes freely.
void replaceFile(const std::string& path, const std::function<std::string(std::string)>& f) {
    writeFile(path, f(readFile(path)));
}

// Overwrites four bytes and keeps the length, so that size checks still pass and the value itself
// is tested.
std::string withFloat(std::string s, size_t offset, float v) {
    std::string word;
    putFloat(word, v);
    return s.replace(offset, 4, word);
}

std::vector<IndexRow> indexRows() {
    const std::string DISKFILE = "index/diskfile.cpp", RTREE = "index/rtree.cpp",
                      SKY = "query/sky.cpp";
    const Refusal missing = {"m_dataFile.is_open()", DISKFILE};
    // The first word of a tree file is its block length. A file of 0 or 3 bytes and a directory in
    // place of the file all fail to deliver these 4 bytes and share this refusal.
    const Refusal empty = {"m_dataFile.gcount() == 4", DISKFILE};
    // Garbage has the high bit set in each byte, so the block length is read as a negative number.
    const Refusal negativeBlock = {"m_blockLength >= 28", DISKFILE};
    const Refusal rootCount = {
        "m_root->m_num >= 0 && m_root->m_num <= (m_file->blockCount() - 1) * m_nodeCapacity && "
        "\"corrupt page\"",
        RTREE};
    // A file that is one byte short no longer holds its last block completely, so a reference to
    // that block is out of range.
    const Refusal blockMissing = {"id >= 1 && id < blocks && \"corrupt page\"", RTREE};
    const Refusal otherDimTree = {
        "fitsThisDim() && \"tree file written for another dimensionality\"", RTREE};
    // An exact comparison: for a DIM of 3 and 100 objects the file must have 2400 bytes, so a
    // shorter file and one with bytes added are refused alike.
    const Refusal statSize = {
        "statBytes == m_numGroups * kStatRecordBytes && "
        "\"global_STAT must hold one summary record per object\"",
        SKY};
    const std::string GROUP = "query/group.cpp";
    const Refusal outsideBox = {
        "expectedWithinBox(info->expLow, g->m_mbr->m_low, g->m_mbr->m_high) && "
        "\"corrupt index: an expected position in global_STAT lies outside its object's box\"",
        SKY};
    const Refusal notFinite = {
        "summaryIsFinite(info->expLow, info->var) && "
        "\"corrupt index: global_STAT holds a value that is not finite\"",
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
    // Non-finite floats in pages: the first entry's upper bound in the root
    // page, or the first weight in a leaf page (block size P, root block 1).
    auto patchFloat = [](std::string s, size_t at, float v) {
        std::string word;
        putFloat(word, v);
        return s.replace(at, 4, word);
    };
    auto rootBound = [=](std::string s) {
        // The first word of a page is 0 for a leaf. In both layouts the bounds of the first entry
        // begin 20 bytes into the page: 12 + 8 in a leaf, 16 + 4 in an inner node.
        size_t P = size_t(getInt32(s, 0)), entries = getInt32(s, P) == 0 ? P + 12 + 8 : P + 16 + 4;
        // The lower bounds take 4 * DIM bytes, so this is the upper bound of dimension 0. With P =
        // 1024 and a DIM of 3 the offset is 1024 + 20 + 12 = 1056.
        return patchFloat(s, entries + 4 * DIM, std::numeric_limits<float>::infinity());
    };
    auto leafWeight = [=](std::string s) {
        // Starts at block 1, since block 0 is the header, and goes on page by page until the first
        // word says leaf. It needs a tree with a leaf page, which the good index has.
        size_t P = size_t(getInt32(s, 0)), leaf = P;
        while (getInt32(s, leaf) != 0) leaf += P;
        // 16 bytes into the leaf: the 12 bytes of the page header, then 4 bytes of the first entry
        // before its weight.
        return patchFloat(s, leaf + 12 + 4, std::numeric_limits<float>::quiet_NaN());
    };
    const Refusal badBound = {"std::isfinite(low[d]) && std::isfinite(high[d]) && \"corrupt page\"",
                              "index/node.cpp"};
    const std::vector<IndexRow> nonFinite = {
        {"global with an infinite bound", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", rootBound);
         }, badBound},
        {"instance tree with an infinite bound", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", rootBound);
         }, badBound},
        {"instance tree with a NaN weight", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", leafWeight);
         }, {"std::isfinite(e->m_p) && \"corrupt page\"", "index/leafnode.cpp"}},
    };
    std::vector<IndexRow> rows = {
        {"directory missing", [&](const TempDir&, const std::string& d) { fs::remove_all(d); },
         missing},
        {"directory is a file", [&](const TempDir&, const std::string& d) {
             // The directory must go first, since a file cannot be written over it. Opening global
             // below a plain file then fails just as if it were missing.
             fs::remove_all(d);
             writeFile(d, "not a directory");
         }, missing},
        {"directory empty", [&](const TempDir&, const std::string& d) {
             // Removes the entries and keeps the directory, unlike the first row, where the
             // directory is gone as well.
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
             // The records stay intact and 7 bytes follow, so a reader that stopped after the last
             // record would not notice them.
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
             // A directory can be opened for reading, but no bytes can be read from it. The
             // expected refusal is therefore that of an empty file, not that of a missing one.
             mkdir((d + "/0").c_str(), 0755);
         }, empty},

        // Files that do not belong together, and summaries that are not finite.
        {"global_STAT of the other DIM brought to this size", [&](const TempDir& t, const std::string& d) {
             size_t size = readFile(d + "/global_STAT").size();
             // Repeats the other file until it is long enough, then cuts it to the right size. For
             // a DIM of 3, two copies of 1600 bytes are cut to 2400. The size check passes and the
             // check of positions against boxes has to catch it.
             std::string other;
             while (other.size() < size) other += readFile(t.file("other/global_STAT"));
             writeFile(d + "/global_STAT", cut(other, size));
         }, outsideBox},
        {"global_STAT with two records swapped", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // A record is DIM floats of the expected position followed by DIM floats of the
                 // variance, for a DIM of 3 that is 24 bytes. Objects 0 and 1 lie far apart, so
                 // each position falls outside the other's box.
                 const size_t record = 8 * DIM;
                 return s.substr(record, record) + s.substr(0, record) + s.substr(2 * record);
             });
         }, outsideBox},
        {"two instance trees swapped", [&](const TempDir&, const std::string& d) {
             // Kept in memory, because the next line overwrites file 0. Both trees stay sound in
             // themselves; each now lies away from the box that global gives its object.
             std::string zero = readFile(d + "/0");
             writeFile(d + "/0", readFile(d + "/1"));
             writeFile(d + "/1", zero);
         }, {"m_mbr->isContain(root->m_mbr) && "
             "\"corrupt index: an instance tree outside its object's box\"", GROUP}},
        {"global_STAT with a NaN", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // Record 4, second float: the expected position in dimension 1. For a DIM of 3
                 // the offset is 4 * 24 + 4 = 100.
                 return withFloat(s, 4 * 8 * DIM + 4, std::numeric_limits<float>::quiet_NaN());
             });
         }, notFinite},
        {"global_STAT with an infinite variance", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // The first variance of the last of the 100 records, at 99 * 24 + 12 = 2388 for a
                 // DIM of 3, so the check must reach the end of the file and cover variances as
                 // well as positions.
                 return withFloat(s, 99 * 8 * DIM + 4 * DIM, std::numeric_limits<float>::infinity());
             });
         }, notFinite},
    };
    rows.insert(rows.end(), nonFinite.begin(), nonFinite.end());
    return rows;
}

TEST(BadInput, QueryRefusesBadIndexDirectories) {
    TempDir tmp;
    // Built once for all rows; each row then damages a fresh copy, which saves two builds per row.
    buildIndexes(tmp);
    for (const IndexRow& row : indexRows()) {
        SCOPED_TRACE(row.name);
        std::string dir = tmp.file("spoilt");
        // Clears what the previous row left, which may be a plain file or nothing at all. Without
        // it the copy would fail on files that exist already, as no overwriting is asked for.
        fs::remove_all(dir);
        fs::copy(tmp.file("out"), dir, fs::copy_options::recursive);
        row.spoil(tmp, dir);
        RunResult r = runProgram({zorv(), dir});
        expectRefused(r, zorv(), row.refusal);
        EXPECT_EQ(r.out.find(" # ZORV SIZE "), std::string::npos);
    }
}

TEST(BadInput, QueryRefusesAnOverlongPath) {
    // 116 characters. The path need not exist, because the expected refusal is about its length
    // and not about a file that cannot be opened.
    std::string path = "/" + std::string(115, 'a');
    RunResult r = runProgram({zorv(), path});
    expectRefused(r, zorv(), {"std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH", "query/x_zorv.cpp"});
}

// The query program's bounds on the summaries let every build of well-formed
// data pass: coordinates near 0, beyond 1e7 and negative, and a thousand
// instances that share a coordinate, whose float mean drifts the most.
TEST(BadInput, WellFormedBuildsAtTheEdgesOfTheBoundsAreAnswered) {
    // One object for each value, from zero and tiny numbers of both signs to magnitudes where
    // neighbouring floats lie far apart.
    const std::vector<float> far = {0.0f, 1e-30f, -1e-30f, 2e-38f, -2.5e7f, 3e7f, 1e15f, -1e12f};
    const int n = 1000;
    auto instance = [](int k, int n) {
        std::vector<float> at(DIM, 0.0f);  // dimension 0: the same for all
        // Spreads the instances over 0 up to, but not including, 1. For k = 500 and d = 1, 500 * 3
        // = 1500 leaves 500 modulo 1000, hence 0.5.
        for (int d = 1; d < DIM; ++d) at[d] = float((k * (d + 2)) % n) / float(n);
        return at;
    };
    Template many{0, filled(0), filled(0), {}};
    for (int k = 0; k < n; ++k) {
        many.ins.push_back({instance(k, n), 1.0f / float(n)});
        for (int d = 0; d < DIM; ++d) {
            // The box starts as the point 0 and grows to fit the instances. In dimension 0 it
            // keeps no width, so any rounding error of the mean there leads outside the box unless
            // the bounds allow for it.
            many.low[d] = std::min(many.low[d], many.ins.back().at[d]);
            many.high[d] = std::max(many.high[d], many.ins.back().at[d]);
        }
    }
    std::vector<std::vector<float>> centres;
    std::vector<std::vector<std::vector<float>>> objects;
    for (float c : far) {
        centres.push_back(filled(c));
        std::vector<std::vector<float>> ins;
        for (int k = 0; k < n; ++k) {
            std::vector<float> at = instance(k, n);
            // Scales the spread with the centre, so that it does not vanish in rounding: for 3e7
            // the coordinates run from 3e7 towards 6e7. For 0 the factor is 1, or all instances
            // would fall on one point. Dimension 0 stays exactly c for each instance.
            for (float& v : at) v = v * (c == 0 ? 1 : c) + c;
            ins.push_back(at);
        }
        objects.push_back(ins);
    }
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real" : "synthetic");
        TempDir tmp;
        Build b;
        b.real = real;
        // Both kinds of input are filled in; Build uses those of its mode. The empty extra leaves
        // the page size argument out, so this also covers a synthetic build without one.
        b.centres = centresFile(centres);
        b.dist = distFile({many});
        b.realData = realFile(objects);
        b.extra = {};
        mkdir(tmp.file("out").c_str(), 0755);
        RunResult built = runProgram(b.args(tmp));
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult q = runProgram({zorv(), tmp.file("out")});
        EXPECT_EQ(q.status, 0) << q.err;
        EXPECT_NE(q.out.find(" # ZORV SIZE "), std::string::npos) << q.out;
    }
}

// Summaries of the right size whose values are garbage (NaN, huge, negative
// variances) are no refusal: the run answers or ends with a message.
TEST(BadInput, QueryNeverCrashesOnGarbageSummaries) {
    TempDir tmp;
    buildGood(Build(), tmp);
    // The length is kept, so the size check passes and the values themselves reach the query
    // program.
    replaceFile(tmp.file("out/global_STAT"), [](std::string s) { return garbage(s.size()); });
    RunResult r = runProgram({zorv(), tmp.file("out")});
    EXPECT_EQ(r.signal, 0) << r.err;
    // Either outcome will do, since the garbage may or may not trip a check. What counts is that
    // the run ends by itself, without a signal or a sanitizer report.
    EXPECT_TRUE(r.status == 0 || r.status == CHECK_EXIT_STATUS) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

}  // namespace

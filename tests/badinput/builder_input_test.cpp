// What brask reads, end to end: centres, distribution and real-data files
// that are empty, cut short, of another DIM, hold numbers that do not fit
// their fields or describe objects the query program would refuse. Each
// row names the expression and source file of the failure message, and
// each leaves the earlier index as it was.
#include <sys/stat.h>
#include <unistd.h>

#include "bad_input.h"

namespace {

// The expected messages hold the source text of the failed check, quotes included, so rewording a
// check or its message in the builder means changing the matching string here. Texts that several
// checks share, such as this one, are kept without their expression and pasted into it by the
// rows.
const std::string ENDS = "centres file ends early or holds a non-number";
// Both halves of the check are needed. A count of 99999999999999999999 fails the extraction, as it
// does not fit the integer, while "100.5" yields 100 and is caught by tokenEnds at the ".".
const std::string CENTRES_COUNT =
    "(in >> nvobj) && tokenEnds(in) && \"centres file: number of objects missing or not an integer\"";
// Reached once the declared centres have all been read. With the header's 100 turned into 99, the
// hundredth centre is what remains. A real-data file also gets this far, since its leading numbers
// can be read as centres.
const std::string CENTRES_MORE =
    "in.onlyWhiteSpaceLeft() && \"centres file holds more than its header declares\"";
// The file is read in words of four bytes. An empty file gives a gcount of 0, and one cut to 6
// bytes gives a whole first word and then only 2 bytes of the second.
const std::string DIST_ENDS = "in.gcount() == 4 && \"distribution file ends early\"";
const std::string REAL_ENDS = "real-data file ends early or holds a non-number";
const std::string REAL_MORE =
    "in.onlyWhiteSpaceLeft() && \"real-data file holds more than its header declares\"";
const std::string REAL_COORDINATE = "(in >> x[d]) && \"" + REAL_ENDS + "\"";

// The text with its last number, and what follows it, replaced by tail.
std::string withLastNumber(const std::string& text, const std::string& tail) {
    // White space at the end is skipped first, so that the search for a separator finds the one
    // before the last number. For "1 2\n", end is 2 and the separator is at 1, so "1 " is kept and
    // tail follows. With no separator, npos + 1 wraps to 0 and tail replaces the whole text. The
    // old line end is dropped, so tail must bring its own if the row wants one.
    size_t end = text.find_last_not_of(" \r\n\t");
    return text.substr(0, text.find_last_of(" \r\n\t", end) + 1) + tail;
}

// The refusal of an integer field of the real-data file, read into `var`.
// The header's fields are read by the stream, the objects' by CTextFloats.
std::string realInteger(const std::string& var, const std::string& field) {
    // Only the header's expressions carry the tokenEnds test. "id" therefore gives (in >> id) &&
    // "real-data file: object identifier missing or not an integer", while "count" has
    // tokenEnds(in) && before the message.
    bool header = var == "count" || var == "dim";
    return "(in >> " + var + ") && " + (header ? "tokenEnds(in) && " : "") + "\"real-data file: " + field +
           " missing or not an integer\"";
}

const std::string SUMMARY = "builder/summary.h";
// Both modes end in this one check, whether the empty object comes from a template or from the
// real-data file.
const std::string NO_INSTANCES = "count >= 1 && \"an object without instances\"";

// A row is a name, an edit of a good Build, and the expression and file expected in the refusal.
// Edits that do not set b.real exercise the centres and distribution inputs. Many edits work at
// fixed offsets: the centres header starts with "100" and has its dimensionality at 4, the
// real-data header starts with "50" and has it at 3. They need a DIM of one digit and must move if
// the number of good centres or objects changes its digits.
std::vector<BuildRow> buildRows() {
    const std::string BRASK = "builder/brask.cpp", FILELOAD = "builder/fileload.cpp";
    // The expected text has the digits of the dimensionality where the source names it. The
    // centres check is different: its row expects the plain name tdim. In the distribution file
    // this check comes before the template count is held against the file size, which is why the
    // garbage row ends here.
    const std::string dimCheck = "dim == " + dimText();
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
        // Real-data file.
        {"real: file empty", [](Build& b) { b.real = true; b.realData = ""; },
         {realInteger("count", "number of objects"), FILELOAD}},
        {"real: file garbage", [](Build& b) { b.real = true; b.realData = garbage(900); },
         {realInteger("count", "number of objects"), FILELOAD}},
        {"real: more objects announced than present",
         [](Build& b) {
             // The good file has 50 objects, so the reader gets through them all and fails on the
             // identifier of the 51st.
             b.real = true;
             b.realData.replace(0, 2, "60");
         },
         {realInteger("id", "object identifier"), FILELOAD}},
        {"real: file truncated in an instance line",
         [](Build& b) {
             // The last space stands before the last coordinate, so the cut takes away exactly
             // that number and the instance line is one coordinate short.
             b.real = true;
             b.realData = cut(b.realData, b.realData.rfind(' '));
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: header of another DIM",
         [](Build& b) { b.real = true; b.realData = realFile(goodObjects(), otherDim()); },
         {dimCheck, FILELOAD}},
        {"real: instance count beyond the file",
         [](Build& b) {
             // One complete instance follows the huge count, so the failure comes at the
             // identifier of the second. The count itself is expected to be read without
             // complaint, although 99999999999 does not fit 32 bits; it is the missing data that
             // refuses the file.
             b.real = true;
             b.realData = "1 " + dimText() + "\n0 99999999999\n0";
             for (int d = 0; d < DIM; ++d) b.realData += " 1";
         },
         {realInteger("insId", "instance identifier"), FILELOAD}},
        {"real: coordinate beyond the floats",
         [](Build& b) {
             // The largest float is about 3.4e38, so 1e39 is a well-formed number that still
             // cannot be stored. The replacement runs to the end of the text and puts the line end
             // back.
             b.real = true;
             b.realData.replace(b.realData.rfind(' ') + 1, std::string::npos, "1e39\n");
         },
         {REAL_COORDINATE, FILELOAD}},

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
             // In C's hexadecimal notation 0x1p3 is 8, which strtod would accept; the row holds
             // the reader to decimal text.
             b.real = true;
             b.realData = withLastNumber(b.realData, "0x1p3\n");
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: last coordinate 5abc, the end of the file",
         [](Build& b) {
             // The leading 5 would be a valid coordinate by itself. The row demands that the whole
             // token be a number, even where the file ends right behind it.
             b.real = true;
             b.realData = withLastNumber(b.realData, "5abc");
         },
         {REAL_COORDINATE, FILELOAD}},
        {"real: one object more than declared",
         [](Build& b) { b.real = true; b.realData.replace(0, 2, "49"); }, {REAL_MORE, FILELOAD}},
        {"real: a probability column",
         [](Build& b) {
             b.real = true;
             // The first object needs two instances. After the coordinates of its first one the
             // reader wants another instance identifier and meets 0.5. With a single instance the
             // 0.5 would be taken for the next object's identifier, and the refusal would name
             // another field.
             b.realData = realFile({{filled(1), filled(2)}, {filled(5)}});
             // Here at is the line end before an instance line, so searching from at + 1 finds
             // that line's own end, where the column goes.
             for (size_t at = b.realData.find("\n50 "); at != std::string::npos;
                  at = b.realData.find("\n5", at + 1))
                 b.realData.insert(b.realData.find('\n', at + 1), " 0.5");
         },
         {realInteger("insId", "instance identifier"), FILELOAD}},

        // Objects and summaries that the query program would refuse.
        {"an object whose template has no instances",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             ts[1].ins.clear();
             b.dist = distFile(ts);
         },
         {NO_INSTANCES, "indexdir/instance_count.h"}},
        {"probabilities that sum to 10",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             // Each 0.5 is within [0, 1], so the check of single probabilities passes and only the
             // sum can refuse the file: 20 instances of 0.5 make 10.
             for (Instance& i : ts[0].ins) i.p = 0.5f;
             b.dist = distFile(ts);
         },
         {"atMostOne && \"template probabilities sum above 1\"", SUMMARY}},
        {"a negative probability",
         [](Build& b) {
             std::vector<Template> ts = goodTemplates();
             // The sum cannot give this one away: the two instances now add up to the old p of the
             // second, which is no more than before. Only the range check on the single value
             // refuses it.
             ts[1].ins[0].p = -0.5f;
             ts[1].ins[1].p += 0.5f;
             b.dist = distFile(ts);
         },
         {"p >= 0 && p <= 1 && \"distribution file: a probability outside [0, 1]\"", BRASK}},
        {"real: an object without instances",
         [](Build& b) {
             b.real = true;
             std::vector<std::vector<std::vector<float>>> objects = goodObjects();
             // The object keeps its place in the list with zero instances, so the declared number
             // of objects still matches and the file is well formed up to the check.
             objects[7].clear();
             b.realData = realFile(objects);
         },
         {NO_INSTANCES, "indexdir/instance_count.h"}},
    };
}

TEST(BuilderInput, RefusedInputLeavesTheEarlierIndexAnswering) {
    expectBuildsRefused(buildRows(), true);
}

// An input that is a file the build writes, however its path is spelled,
// is refused before anything is removed or written, naming both paths; a
// file of the output directory at a name the build does not write is read.
TEST(BuilderInput, InputThatTheBuildWritesIsRefused) {
    struct Row {
        const char* name;
        bool real;
        // An index into b.args, where 0 is the program. In real mode 1 is the real-data file;
        // otherwise 1 is the centres file and 2 the distribution file.
        int arg;            // the argument that names the input
        std::string file;   // where in the output directory the input lies
        std::string input;  // its path below the test's directory
        std::string out;    // the output directory's, below it too
    };
    const Row rows[] = {
        {"real-data file as instance tree 0", true, 1, "0", "out/0", "out"},
        {"spelled with ./", true, 1, "0", "./out/./0", "out"},
        {"spelled with ../", true, 1, "49", "out/../out/49", "out"},
        {"through a link to the directory", true, 1, "0", "link/0", "out"},
        {"output directory through a link", true, 1, "global", "out/global", "link"},
        {"through a link to the file", true, 1, "global.tmp", "file-link", "out"},
        {"through a second name (a hard link)", true, 1, "global_STAT", "hard", "out"},
        {"centres file as instance tree 3", false, 1, "3", "out/3", "out"},
        {"distribution file as global_STAT", false, 2, "global_STAT", "link/global_STAT", "out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir tmp;
        Build b;
        b.real = row.real;
        buildGood(b, tmp);
        // Every row gets all three aliases (link, file-link and hard), and its input and out
        // choose which of them are used.
        ASSERT_EQ(symlink(tmp.file("out").c_str(), tmp.file("link").c_str()), 0);
        std::vector<std::string> args = b.args(tmp);
        // The input's own bytes are copied to the name in the output directory, so its content is
        // good and only its location can cause the refusal. The file must exist before link()
        // below, which cannot make a second name for a missing one.
        writeFile(tmp.file("out/" + row.file), readFile(args[size_t(row.arg)]));
        ASSERT_EQ(symlink(tmp.file("out/" + row.file).c_str(), tmp.file("file-link").c_str()), 0);
        ASSERT_EQ(link(tmp.file("out/" + row.file).c_str(), tmp.file("hard").c_str()), 0);
        args[size_t(row.arg)] = tmp.file(row.input);
        // The output directory is the second argument in real mode and the third otherwise.
        args[row.real ? 2 : 3] = tmp.file(row.out);
        // Taken after the copy, which may have replaced a file of the index: the refusal has to
        // leave the directory as the run found it, the input included.
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        RunResult r = runProgram(args);
        // The message repeats both paths as they were given, not resolved. For the second row it
        // names ./out/./0 as the input and out/0 as the file, both below the test's directory.
        expectNoteThenMessage(r, args[0],
                              "the input " + tmp.file(row.input) + " is the file " +
                                  tmp.file(row.out) + "/" + row.file +
                                  ", which this build writes: keep the inputs out of the output "
                                  "directory",
                              "inputNotWrittenOver && \"an input is a file that the build writes\"",
                              "builder/index_output.h");
        EXPECT_TRUE(snapshot(tmp.file("out")) == before);
    }
    // Instance files from 50 on are no files of a build of 50 objects.
    TempDir tmp;
    Build b;
    b.real = true;
    buildGood(b, tmp);
    std::vector<std::string> args = b.args(tmp);
    writeFile(tmp.file("out/50"), readFile(args[1]));
    args[1] = tmp.file("out/50");
    EXPECT_EQ(runProgram(args).status, 0);
    // The name is a number like those of the instance trees, but their range is 0 to 49. A build
    // that cleared every numeric name would delete its own input here.
    EXPECT_EQ(readFile(tmp.file("out/50")), b.realData);
}

// More arguments than the usage names: the usage, then the failure form,
// and the earlier index stays as it was.
TEST(BuilderInput, ArgumentsBeyondTheUsageAreRefused) {
    inBothModes([](const Build& b, const TempDir& tmp) {
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        std::vector<std::string> args = b.args(tmp);
        if (!b.real) args.back() = "4";
        // This is the third argument in real mode and the fifth otherwise, one past the limit that
        // the expected message states, so "extra" is the first argument it lists.
        args.push_back("extra");
        RunResult r = runProgram(args);
        expectNoteThenMessage(r, args[0],
                              "more arguments than the usage names (at most " +
                                  std::string(b.real ? "2" : "4") + "), from: extra",
                              "noArgumentBeyondTheUsage && \"more arguments than the usage names\"",
                              "builder/brask.cpp");
        EXPECT_NE(r.err.find("\ndata generator Uncertain Data\nUsage: " + args[0] + "\n"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(snapshot(tmp.file("out")) == before);
    });
}

// Well-formed text in any layout of white space builds the same index:
// CRLF line ends, tabs and runs of blanks, blank lines, no final line end.
TEST(BuilderInput, WhiteSpaceLayoutsOfTheTextInputsBuildTheSameIndex) {
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text. When "\n" becomes "\r\n", the replacement
        // contains what is searched for, and resuming at the same place would find it again
        // without end.
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    // For "1 2\n" the first layout gives "1 2\r\n", the second puts blank lines around it and a
    // run of blanks and a tab between the numbers, and the third gives "1 2" with no line end.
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
            // Each layout gets an output directory of its own, so the builds do not mix with each
            // other or with the plain index they are compared to.
            laid.out = "laid" + std::to_string(i);
            (b.real ? laid.realData : laid.centres) = layouts[i](b.real ? b.realData : b.centres);
            mkdir(tmp.file(laid.out).c_str(), 0755);
            RunResult r = runProgram(laid.args(tmp));
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(snapshot(tmp.file(laid.out)) == plain);
        }
    });
}

// A distribution file that cannot be seeked (here a pipe) is refused, and
// opening a named pipe that no one writes must not wait for a writer.
TEST(BuilderInput, DistributionFileMustBeARegularFile) {
    const Refusal refusal = {
        "isRegularFileOrMissing(path) && \"distribution file must be a regular file\"",
        "builder/brask.cpp"};
    TempDir tmp;
    Build b;
    std::vector<std::string> args = b.args(tmp);
    // The directory starts empty, so anything a refused build wrote would show in the last check.
    mkdir(tmp.file("out").c_str(), 0755);
    // Process substitution needs bash rather than a plain sh. The arguments after the script
    // become $0, $1 and so on, so $0 is the program and $2 the distribution file fed through the
    // pipe. With exec the program takes the shell's place, and the status seen is its own.
    RunResult piped = runProgram({"/bin/bash", "-c", "exec \"$0\" \"$1\" <(cat \"$2\") \"$3\" 1",
                                  args[0], args[1], args[2], args[3]});
    expectRefused(piped, brask(), refusal);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0644), 0);
    args[2] = tmp.file("fifo");
    // Opening a FIFO for reading blocks until a writer appears, so the check has to be made on the
    // path before the open; otherwise this run would hang instead of failing.
    expectRefused(runProgram(args), brask(), refusal);
    EXPECT_TRUE(snapshot(tmp.file("out")).empty());
}

}  // namespace

// Every file that brask or x_zorv reads must be a regular file: a FIFO, a
// pipe or a device at its name is refused at once, on a line that names the
// path and what stands there, instead of blocking at the open or reading
// what no file holds. The programs run under timeout(1), so that a hang
// fails the test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "builder_files.h"

namespace {

std::string zorv() { return binPath("x_zorv-d" + dimText()); }

// Puts a FIFO at the path of a file of tmp.
void fifoAt(const TempDir& tmp, const std::string& name) {
    std::remove(tmp.file(name).c_str());
    ASSERT_EQ(mkfifo(tmp.file(name).c_str(), 0644), 0) << name;
}

struct Case {
    const char* name;
    // Spoils the inputs, returns the command line; $T stands for tmp.
    std::function<std::vector<std::string>(const TempDir&)> setUp;
    std::string refused;  // the path the note names
    std::string kind;     // what the note says stands there
    std::string expr, source;
};

const std::string FIFO = "a pipe (FIFO)";
const std::string BRASK = "builder/brask.cpp", FILELOAD = "builder/fileload.cpp",
                  FILESTREAM = "indexdir/filestream.cpp";
const std::string CENTRES =
    "isRegularFileOrMissing(centresPath) && \"centres file must be a regular file\"";
// global, global_STAT and the instance trees are read through CFileStream.
const std::string INDEX_FILE = "readable && \"a file to be read must be a regular file\"";

std::vector<std::string> synthetic(const TempDir& t, const std::string& centres,
                                   const std::string& dist) {
    return {brask(), centres, dist, t.file("out"), "1"};
}

std::vector<Case> cases() {
    return {
        {"centres file a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "c.txt");
             return synthetic(t, t.file("c.txt"), t.file("d.bin"));
         },
         "$T/c.txt", FIFO, CENTRES, BRASK},
        {"centres file a character device",
         [](const TempDir& t) { return synthetic(t, "/dev/null", t.file("d.bin")); },
         "/dev/null", "a character device", CENTRES, BRASK},
        {"distribution file a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "d.bin");
             return synthetic(t, t.file("c.txt"), t.file("d.bin"));
         },
         "$T/d.bin", FIFO,
         "isRegularFileOrMissing(path) && \"distribution file must be a regular file\"", BRASK},
        {"real-data file a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "r.txt");
             return std::vector<std::string>{braskReal(), t.file("r.txt"), t.file("out")};
         },
         "$T/r.txt", FIFO,
         "isRegularFileOrMissing(inPath) && \"real-data file must be a regular file\"", FILELOAD},
        {"global a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "index/global");
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "$T/index/global", FIFO, INDEX_FILE, FILESTREAM},
        {"global a character device",
         [](const TempDir& t) {
             std::remove(t.file("index/global").c_str());
             EXPECT_EQ(symlink("/dev/zero", t.file("index/global").c_str()), 0);
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "$T/index/global", "a character device", INDEX_FILE, FILESTREAM},
        {"global_STAT a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "index/global_STAT");
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "$T/index/global_STAT", FIFO, INDEX_FILE, FILESTREAM},
        {"instance tree a FIFO",
         [](const TempDir& t) {
             fifoAt(t, "index/0");
             return std::vector<std::string>{zorv(), t.file("index")};
         },
         "$T/index/0", FIFO, INDEX_FILE, FILESTREAM},
    };
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

}  // namespace

TEST(NonRegularFiles, AreRefusedWithTheirPathAndKind) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        writeSmallInputs(tmp);
        std::vector<std::string> args = c.setUp(tmp);
        std::vector<std::string> timed = {"/usr/bin/timeout", "20"};
        timed.insert(timed.end(), args.begin(), args.end());
        RunResult r = runProgram(timed);
        expectNoteThenMessage(r, args[0],
                              replaced(c.refused, "$T", tmp.path()) + ": " + c.kind +
                                  ", not a regular file",
                              c.expr, c.source);
        EXPECT_EQ(r.out.find(" # ZORV SIZE "), std::string::npos);
        EXPECT_EQ(readFile(tmp.file("out/global_STAT")), "");
        EXPECT_FALSE(fileExists(tmp.file("out/global")));
    }
}

// An input given as a pipe (a shell's process substitution) cannot be
// measured or read twice, and is refused as the named FIFO is.
TEST(NonRegularFiles, InputsGivenAsAPipeAreRefused) {
    TempDir tmp;
    writeSmallInputs(tmp);
    struct Piped {
        const char* name;
        std::string script, expr, source;
    } rows[] = {
        {"centres file", "exec \"$0\" <(cat \"$1\") \"$2\" \"$4\" 1", CENTRES, BRASK},
        {"real-data file", "exec \"$5\" <(cat \"$3\") \"$4\"",
         "isRegularFileOrMissing(inPath) && \"real-data file must be a regular file\"", FILELOAD},
    };
    for (const Piped& p : rows) {
        SCOPED_TRACE(p.name);
        RunResult r = runProgram({"/usr/bin/timeout", "20", "/bin/bash", "-c", p.script, brask(),
                                  tmp.file("c.txt"), tmp.file("d.bin"), tmp.file("r.txt"),
                                  tmp.file("out"), braskReal()});
        std::vector<std::string> lines = splitLines(r.err);
        ASSERT_GE(lines.size(), 2u) << r.err;
        // The shell names the pipe /dev/fd/<n>.
        std::string note = lines[lines.size() - 2];
        EXPECT_EQ(note.rfind("/dev/fd/", 0), 0u) << note;
        EXPECT_EQ(note.substr(note.find(':')), ": " + FIFO + ", not a regular file") << note;
        std::string program = p.script.find("$5") != std::string::npos ? braskReal() : brask();
        expectNoteThenMessage(r, program, note, p.expr, p.source);
        EXPECT_EQ(readFile(tmp.file("out/global_STAT")), "");
    }
}

// The index directory's lock between queries and builds, the global that
// appears only once the index is whole, and the files that a build
// creates. Faults that the system gives rarely (a failed close, a failed
// flush, a crash, a link planted between removal and creation) come from
// a library preloaded into brask (fault_shim.cpp).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>

#include "bad_input.h"
#include "builder_files.h"
#include "check.h"

namespace {

std::string zorv() { return binPath("x_zorv-d" + dimText()); }

// The inputs of a small index in either mode, written below tmp.
struct Inputs {
    bool real = false;

    std::vector<std::string> args(const TempDir& tmp, const std::string& out) const {
        if (real) {
            std::vector<std::vector<std::vector<float>>> objects;
            for (int i = 0; i < 20; ++i)
                objects.push_back({filled(float(i)), filled(float(40 - i)), filled(float(i % 7))});
            writeFile(tmp.file("real.txt"), realFile(objects));
            return {braskReal(), tmp.file("real.txt"), tmp.file(out)};
        }
        Template t{0, filled(0), filled(2), {}};
        for (int k = 0; k < 12; ++k) t.ins.push_back({filled(float(k % 3)), 1.0f / 12});
        std::vector<std::vector<float>> centres;
        for (int i = 0; i < 30; ++i) {
            std::vector<float> c(DIM);
            for (int d = 0; d < DIM; ++d) c[d] = float((i * (d + 3)) % 17);
            centres.push_back(c);
        }
        writeFile(tmp.file("dist.bin"), distFile({t}));
        writeFile(tmp.file("centres.txt"), centresFile(centres));
        return {brask(), tmp.file("centres.txt"), tmp.file("dist.bin"), tmp.file(out), "1"};
    }
    std::string program() const { return real ? braskReal() : brask(); }
};

// Runs f in each mode with the inputs written and tmp/out made.
void inBothModes(const std::function<void(const Inputs&, const TempDir&)>& f) {
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real-data mode" : "synthetic mode");
        TempDir tmp;
        Inputs in;
        in.real = real;
        mkdir(tmp.file("out").c_str(), 0755);
        f(in, tmp);
    }
}

void buildGood(const Inputs& in, const TempDir& tmp) {
    RunResult r = runProgram(in.args(tmp, "out"));
    ASSERT_EQ(r.status, 0) << r.err;
}

// The last line of standard error reports this expression at this source.
void expectRefused(const RunResult& r, const std::string& program, const std::string& source,
                   const std::string& expr) {
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(program + ": " + source + ":"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(": Assertion `" + expr + "' failed."), std::string::npos)
        << lines.back();
}

// The query refuses the directory: it is no complete index.
void expectNoAnswer(const TempDir& tmp) {
    RunResult q = runProgram({zorv(), tmp.file("out")});
    EXPECT_EQ(q.status, CHECK_EXIT_STATUS) << "the query answered:\n" << q.out;
    EXPECT_EQ(q.out.find(" # ZORV SIZE "), std::string::npos);
}

// An flock held by the test itself, as a query or a build would hold it.
class HeldLock {
public:
    HeldLock(const std::string& dir, int op) : m_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(flock(m_fd, op | LOCK_NB), 0);
    }
    ~HeldLock() { close(m_fd); }

private:
    int m_fd;
};

// Environment variables of the preloaded faults, set while the object lives.
class Faults {
public:
    using Vars = std::map<std::string, std::string>;
    explicit Faults(const Vars& vars) : m_vars(vars) {
        m_vars["LD_PRELOAD"] = FAULT_SHIM;
        // A sanitizer runtime wants to come first; the faults come before it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        m_vars["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        for (const auto& v : m_vars) {
            const char* old = std::getenv(v.first.c_str());
            if (old) m_saved[v.first] = old;
            setenv(v.first.c_str(), v.second.c_str(), 1);
        }
    }
    ~Faults() {
        for (const auto& v : m_vars) {
            auto old = m_saved.find(v.first);
            if (old == m_saved.end()) unsetenv(v.first.c_str());
            else setenv(v.first.c_str(), old->second.c_str(), 1);
        }
    }

private:
    std::map<std::string, std::string> m_vars, m_saved;
};

TEST(IndexLock, QueryRefusesAnIndexThatABuildIsWriting) {
    TempDir tmp;
    mkdir(tmp.file("out").c_str(), 0755);
    buildGood(Inputs(), tmp);
    {
        HeldLock build(tmp.file("out"), LOCK_EX);
        RunResult q = runProgram({zorv(), tmp.file("out")});
        expectRefused(q, zorv(), "query/x_zorv.cpp",
                      "indexNotBeingWritten && \"index is being written by a build\"");
        EXPECT_EQ(q.out, "");  // refused before the report starts
    }
    // Queries share the lock.
    HeldLock otherQuery(tmp.file("out"), LOCK_SH);
    RunResult q = runProgram({zorv(), tmp.file("out")});
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find(" # ZORV SIZE "), std::string::npos);
}

TEST(IndexLock, BuildRefusesADirectoryThatIsBeingReadOrWritten) {
    const struct {
        int op;
        std::string expr;
    } rows[] = {
        {LOCK_SH, "outputDirectoryNotBeingReadByAQuery && \"output directory is being read by a "
                  "query\""},
        {LOCK_EX, "outputDirectoryNotBeingWrittenByAnotherBuild && \"output directory is being "
                  "written by another build\""},
    };
    inBothModes([&](const Inputs& in, const TempDir& tmp) {
        buildGood(in, tmp);
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.op == LOCK_SH ? "held by a query" : "held by a build");
            HeldLock held(tmp.file("out"), row.op);
            RunResult r = runProgram(in.args(tmp, "out"));
            expectRefused(r, in.program(), "indexdir/output_lock.h", row.expr);
            EXPECT_TRUE(snapshot(tmp.file("out")) == before);
        }
        EXPECT_EQ(runProgram(in.args(tmp, "out")).status, 0);
    });
}

// A directory that the user may write but not read (mode 333 here, 733 for
// another user) cannot take the lock: both programs refuse it.
TEST(IndexLock, ADirectoryThatCannotBeReadIsRefused) {
    // Root reads every directory: run the programs as nobody.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to leave root";
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), asUser.begin(), asUser.end());
        return runProgram(args);
    };
    const std::string expr =
        "directoryReadable && \"a directory that cannot be read cannot be locked\"";
    inBothModes([&](const Inputs& in, const TempDir& tmp) {
        chmod(tmp.path().c_str(), 0755);
        mkdir(tmp.file("new").c_str(), 0755);
        chmod(tmp.file("new").c_str(), 0333);
        RunResult r = run(in.args(tmp, "new"));
        expectRefused(r, in.program(), "indexdir/directory_lock.h", expr);
        EXPECT_NE(r.err.find("cannot open " + tmp.file("new") + " to lock it: Permission denied"),
                  std::string::npos)
            << r.err;
        chmod(tmp.file("new").c_str(), 0755);
        EXPECT_TRUE(snapshot(tmp.file("new")).empty());

        buildGood(in, tmp);
        chmod(tmp.file("out").c_str(), 0333);
        expectRefused(run({zorv(), tmp.file("out")}), zorv(), "indexdir/directory_lock.h", expr);
        chmod(tmp.file("out").c_str(), 0755);
    });
}

// A build that fails or dies after global is written, before it is known
// to be on the disk with the rest of the index, leaves no global; the
// next build completes the directory.
TEST(GlobalFile, ABuildThatFailsAtTheEndLeavesNoGlobal) {
    const struct {
        const char* name;
        std::map<std::string, std::string> faults;
        std::string source, expr;  // none: killed
    } rows[] = {
        {"close of global fails",
         {{"FAULT_CLOSE_EIO", "global,global.tmp"}},
         "index/diskfile.cpp",
         "!m_dataFile.fail()"},
        {"flush of the file system fails",
         {{"FAULT_SYNCFS", "EIO"}},
         "indexdir/global_file.h",
         "flushed && \"the index did not reach the disk whole\""},
        {"killed before the flush", {{"FAULT_SYNCFS", "KILL"}}, "", ""},
    };
    inBothModes([&](const Inputs& in, const TempDir& tmp) {
        buildGood(in, tmp);
        std::map<std::string, std::string> good = snapshot(tmp.file("out"));
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            RunResult r;
            {
                Faults faults(row.faults);
                r = runProgram(in.args(tmp, "out"));
            }
            if (row.expr.empty()) {
                EXPECT_EQ(r.signal, SIGKILL) << r.err;
            } else {
                expectRefused(r, in.program(), row.source, row.expr);
                EXPECT_FALSE(fileExists(tmp.file("out/global.tmp")));
            }
            EXPECT_FALSE(fileExists(tmp.file("out/global")));
            expectNoAnswer(tmp);
            RunResult again = runProgram(in.args(tmp, "out"));
            ASSERT_EQ(again.status, 0) << again.err;
            EXPECT_TRUE(snapshot(tmp.file("out")) == good);
        }
    });
}

// An earlier global that cannot be removed stops the build with its path
// and the reason; where there is none, nothing is refused for it (a
// read-only file system refuses the removal of a missing name too).
TEST(GlobalFile, AnEarlierGlobalThatCannotBeRemovedIsNamed) {
    const std::string expr = "gone && \"a file at a name to be written cannot be removed\"";
    inBothModes([&](const Inputs& in, const TempDir& tmp) {
        mkdir(tmp.file("out/global").c_str(), 0755);
        writeFile(tmp.file("out/global/kept"), "");
        RunResult dir = runProgram(in.args(tmp, "out"));
        expectRefused(dir, in.program(), "indexdir/filestream.cpp", expr);
        EXPECT_NE(dir.err.find("cannot remove " + tmp.file("out/global") + ": Is a directory"),
                  std::string::npos)
            << dir.err;
        EXPECT_FALSE(fileExists(tmp.file("out/global_STAT")));

        TempDir fresh;
        mkdir(fresh.file("out").c_str(), 0755);
        {
            Faults readOnly(Faults::Vars{{"FAULT_UNLINK_EROFS", "1"}});
            RunResult none = runProgram(in.args(fresh, "out"));
            EXPECT_EQ(none.status, 0) << none.err;
            RunResult earlier = runProgram(in.args(fresh, "out"));
            expectRefused(earlier, in.program(), "indexdir/filestream.cpp", expr);
            EXPECT_NE(earlier.err.find("cannot remove " + fresh.file("out/global") +
                                       ": Read-only file system"),
                      std::string::npos)
                << earlier.err;
        }
        EXPECT_EQ(runProgram({zorv(), fresh.file("out")}).status, 0);
    });
}

// A link made at a name between its removal and the file's creation is
// never followed: the build stops, and neither the link's target nor the
// name it points to is written.
TEST(WrittenFiles, ALinkPlantedAtANameIsNeverFollowed) {
    const char* names[] = {"3", "global_STAT", "global,global.tmp"};
    inBothModes([&](const Inputs& in, const TempDir& tmp) {
        for (const char* name : names) {
            for (const std::string target : {"mine", "nowhere"}) {
                SCOPED_TRACE(std::string(name) + " -> " + target);
                writeFile(tmp.file("mine"), "the user's file");
                RunResult r;
                {
                    Faults faults(Faults::Vars{{"FAULT_LINK_AFTER_UNLINK", name},
                                               {"FAULT_LINK_TARGET", tmp.file(target)}});
                    r = runProgram(in.args(tmp, "out"));
                }
                EXPECT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
                EXPECT_NE(r.err.find(": File exists"), std::string::npos) << r.err;
                EXPECT_EQ(readFile(tmp.file("mine")), "the user's file");
                EXPECT_FALSE(fileExists(tmp.file("nowhere")));
                expectNoAnswer(tmp);
            }
        }
    });
}

}  // namespace

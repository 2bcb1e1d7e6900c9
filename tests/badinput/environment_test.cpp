// The surroundings of both programs, end to end: an output directory that is
// a file, locked by another build or holds links and an earlier global that
// cannot go, a disk that fills up, memory that runs out, a path longer than
// its buffer.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bad_input.h"

namespace {

std::vector<BuildRow> environmentRows() {
    const std::string BRASK = "builder/brask.cpp", FILELOAD = "builder/fileload.cpp",
                      DISKFILE = "index/diskfile.cpp";
    return {
        {"output directory is a file", [](Build& b) { b.out = "centres.txt"; },
         {"ofile.is_open()", BRASK}},
        {"disk full while writing an instance tree", [](Build& b) { b.fileSizeLimit = 1000; },
         {"m_dataFile.good()", DISKFILE}},
        {"disk full while writing global", [](Build& b) { b.fileSizeLimit = 4096; },
         {"m_dataFile.good()", DISKFILE}},
        {"ulimit -f of the shell while writing global", [](Build& b) { b.shellUlimitKB = 4; },
         {"m_dataFile.good()", DISKFILE}},

        {"real: output directory is a file",
         [](Build& b) { b.real = true; b.out = "real.txt"; }, {"ofile.is_open()", FILELOAD}},
        {"real: disk full while writing global",
         [](Build& b) { b.real = true; b.fileSizeLimit = 3000; }, {"m_dataFile.good()", DISKFILE}},
    };
}

TEST(Environment, FailedWritesLeaveNoIndexThatPassesForComplete) {
    expectBuildsRefused(environmentRows(), false);
}

// A build over an index of no objects that fails as it writes its first
// object: the earlier global_STAT (empty) has the size of any such index,
// so only the missing global tells the query program that the directory
// is no complete index.
TEST(Environment, FailedBuildOverAnEmptyIndexIsRefused) {
    TempDir tmp;
    Build empty;
    empty.centres = "0 " + dimText() + "\n";
    empty.dist = distFile({});
    mkdir(tmp.file("out").c_str(), 0755);
    ASSERT_EQ(runProgram(empty.args(tmp)).status, 0);
    mkdir(tmp.file("out/0").c_str(), 0755);
    writeFile(tmp.file("out/0/kept"), "");
    RunResult r = runProgram(Build().args(tmp));
    ASSERT_EQ(r.status, CHECK_EXIT_STATUS) << r.err;
    RunResult q = runProgram({zorv(), tmp.file("out")});
    expectRefused(q, zorv(), {"m_dataFile.is_open()", "index/diskfile.cpp"});
}

// A report that cannot be written whole is a failure: brask's standard
// error on a full device ends with the failure status (the index it built
// stays complete); and with a file-size limit that its standard error has
// reached, brask, which ignores SIGXFSZ before it writes, ends with the
// failure status, not with the signal, also after the usage alone.
TEST(Environment, ReportThatCannotBeWrittenEndsInTheFailureStatus) {
    inBothModes([](const Build& b, const TempDir& tmp) {
        std::vector<std::string> args = b.args(tmp);
        std::vector<std::string> full = {"/bin/bash", "-c", "exec \"$0\" \"$@\" 2>/dev/full"};
        full.insert(full.end(), args.begin(), args.end());
        RunResult r = runProgram(full);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, CHECK_EXIT_STATUS);
        EXPECT_NE(skylineSize(tmp.file("out")), "");

        writeFile(tmp.file("log"), std::string(1024, '-'));
        for (size_t n : {size_t(1), args.size()}) {
            std::vector<std::string> limited = {
                "/bin/bash", "-c", "ulimit -f 1 && exec \"$0\" \"${@:2}\" 2>>\"$1\"", args[0],
                tmp.file("log")};
            limited.insert(limited.end(), args.begin() + 1, args.begin() + long(n));
            RunResult l = runProgram(limited);
            EXPECT_EQ(l.signal, 0) << n;
            EXPECT_EQ(l.status, CHECK_EXIT_STATUS) << n;
        }
    });
}

// A global that is a directory cannot go before the build writes: the
// build stops before it writes anything.
TEST(Environment, AnEarlierGlobalThatCannotBeRemovedStopsTheBuild) {
    TempDir tmp;
    mkdir(tmp.file("out").c_str(), 0755);
    mkdir(tmp.file("out/global").c_str(), 0755);
    writeFile(tmp.file("out/global/kept"), "");
    RunResult r = runProgram(Build().args(tmp));
    expectRefused(r, brask(),
                  {"gone && \"a file at a name to be written cannot be removed\"",
                   "indexdir/filestream.cpp"});
    EXPECT_FALSE(fileExists(tmp.file("out/global_STAT")));
}

// A build that finds its output directory locked by another build stops
// before it changes anything; once the lock is gone it builds.
TEST(Environment, BuildRefusesADirectoryThatAnotherBuildIsWriting) {
    inBothModes([](const Build& b, const TempDir& tmp) {
        std::map<std::string, std::string> before = snapshot(tmp.file("out"));
        int fd = open(tmp.file("out").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        RunResult r = runProgram(b.args(tmp));
        close(fd);
        expectRefused(r, b.real ? braskReal() : brask(),
                      {"outputDirectoryNotBeingWrittenByAnotherBuild && \"output directory is "
                       "being written by another build\"",
                       "indexdir/output_lock.h"});
        EXPECT_TRUE(snapshot(tmp.file("out")) == before);
        EXPECT_EQ(runProgram(b.args(tmp)).status, 0);
    });
}

// Links at the names a build writes are replaced, never written through:
// to a file of the user's, to /dev/null, to a name that does not exist.
TEST(Environment, BuildReplacesLinksAtTheNamesItWrites) {
    inBothModes([](Build b, const TempDir& tmp) {
        std::map<std::string, std::string> clean = snapshot(tmp.file("out"));
        writeFile(tmp.file("mine"), "the user's file");
        b.out = "linked";
        mkdir(tmp.file("linked").c_str(), 0755);
        const std::map<std::string, std::string> links = {
            {"3", tmp.file("mine")},        {"1", "/dev/null"},
            {"0", tmp.file("nowhere")},     {"global_STAT", tmp.file("mine")},
            {"global", tmp.file("mine")}};
        for (const auto& l : links)
            ASSERT_EQ(symlink(l.second.c_str(), tmp.file("linked/" + l.first).c_str()), 0);
        RunResult r = runProgram(b.args(tmp));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(tmp.file("mine")), "the user's file");
        EXPECT_FALSE(fileExists(tmp.file("nowhere")));
        for (const auto& l : links) {
            struct stat st;
            ASSERT_EQ(lstat(tmp.file("linked/" + l.first).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << l.first;
        }
        EXPECT_TRUE(snapshot(tmp.file("linked")) == clean);
    });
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
TEST(Environment, OutOfMemoryEndsInTheFailureForm) {
    const Refusal refusal = {"memoryLeftForTheAllocation && \"out of memory\"", "index/check.cpp"};
    auto limited = [](std::vector<std::string> args) {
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
    const int page = 1600000000;
    std::string header;
    putInt32(header, page);
    writeFile(tmp.file("out/global"), header);
    ASSERT_EQ(truncate(tmp.file("out/global").c_str(), page), 0);
    expectRefused(runProgram(limited({zorv(), tmp.file("out")})), zorv(), refusal);
}
#endif

TEST(Environment, QueryRefusesAnOverlongPath) {
    std::string path = "/" + std::string(115, 'a');
    RunResult r = runProgram({zorv(), path});
    expectRefused(r, zorv(), {"std::strlen(argv[1]) <= CZorv::MAX_PATH_LENGTH", "query/x_zorv.cpp"});
}

}  // namespace

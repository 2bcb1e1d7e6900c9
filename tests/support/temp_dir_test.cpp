// The temporary folders of the tests: below $TMPDIR, and shared with the
// children of death tests, which never remove them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include "process.h"

namespace {

using ::testing::ExitedWithCode;

TEST(TempDirs, LieBelowTmpdir) {
    const char* base = std::getenv("TMPDIR");
    const std::string want = std::string(base && *base ? base : "/tmp") + "/";
    TempDir dir;
    EXPECT_EQ(dir.path().rfind(want, 0), 0u) << dir.path();
    writeFile(dir.file("f"), "x");
    EXPECT_EQ(readFile(dir.file("f")), "x");
}

// A child that ends without destructors (as a failed check does) leaves its
// folder to the parent; one that ends through exit removes nothing of the
// parent's. The run under tests/support/no_temp_left.cmake sees that
// nothing is left at the end.
TEST(TempDirs, DeathTestChildrenLeaveTheParentsFoldersAlone) {
    for (const char* style : {"fast", "threadsafe"}) {
        SCOPED_TRACE(style);
        GTEST_FLAG_SET(death_test_style, style);
        TempDir mine;
        writeFile(mine.file("f"), "x");
        EXPECT_EXIT(
            {
                TempDir theirs;
                writeFile(theirs.file("g"), "y");
                _exit(3);
            },
            ExitedWithCode(3), "");
        EXPECT_EXIT(
            {
                TempDir theirs;
                std::exit(3);
            },
            ExitedWithCode(3), "");
        EXPECT_EQ(readFile(mine.file("f")), "x");
        TempDir after;  // the root is still there
        EXPECT_TRUE(fileExists(after.path()));
    }
}

}  // namespace

// Every refusal of the library: the message names the failed condition and
// the source, and the program ends with the failure status.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "check.h"
#include "process.h"
#include "tree_fixture.h"

namespace {

using ::testing::ExitedWithCode;

// Builds the pattern for a failed check. Both arguments go in as regular expressions, so callers
// must escape brackets and other special characters in expr. The gap before "Assertion" lets the
// function signature vary.
std::string failure(const std::string& file, const std::string& expr) {
    return file + ":[0-9]+: .*Assertion `" + expr + "' failed";
}

// A saved tree of a root and three leaves (page size 0).
void saveSmallTree(const std::string& path) {
    CRTree* tree = makeTree(path, 0);
    CIndexNode* root = new CIndexNode(1, tree);
    // The leaves get 4 entries each, numbered 1 to 4, 5 to 8 and 9 to 12, so the root counts 12.
    // On disk the header is page 0, the root page 1 and the leaves pages 2 to 4, an order the
    // patch offsets below depend on.
    for (int k = 0; k < 3; ++k) append(root, leafWith(tree, 1 + 4 * k, 4, float(k)));
    tree->m_root = root;
    tree->saveTree();
    delete tree;
}

// Walks the stages at which a bad file can be refused: the header, then the root page, then its
// children. It checks nothing itself and returns normally for a good file, so it serves both
// inside death tests and as a plain call.
void openAndLoad(const std::string& path) {
    Name name(path);
    CRTree tree(name);
    tree.m_file->open(false);
    // The array is sized from the root's stored count, 12 for the small tree, so that count has to
    // be right before children are loaded into it.
    CEntry** out = new CEntry*[tree.getRoot()->m_num];
    tree.loadChildren(tree.getRoot(), out);
    delete[] out;
}

// Writes past limit then fail with EFBIG instead of raising SIGXFSZ.
void limitFileSize(long limit) {
    struct rlimit rl;
    // The hard limit is lowered too, and it holds for the whole process, so call this only in the
    // child of a death test.
    rl.rlim_cur = rl.rlim_max = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &rl);
    // Left at its default, the signal would kill the process before the check could report and
    // exit with its own status.
    signal(SIGXFSZ, SIG_IGN);
}

// Overwrites four bytes in place. The file keeps its size, so a refusal comes from the value and
// not from a changed length.
void patchInt(const std::string& path, size_t offset, int value) {
    std::string bytes = readFile(path);
    std::string word;
    putInt32(word, value);
    bytes.replace(offset, 4, word);
    writeFile(path, bytes);
}

class FailureTest : public ::testing::Test {
protected:
    // In this style the child runs the test binary anew and repeats the test up to the death
    // statement, so the setup before each EXPECT_EXIT must be repeatable.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    TempDir dir;
    // Page length of a tree made with page size 0, for example 320 bytes when DIM is 3. Page k
    // starts at k * P.
    const long P = 92 + 76 * DIM;
};

}  // namespace

TEST_F(FailureTest, MissingFile) {
    Name name(dir.file("none"));
    EXPECT_EXIT({ CDiskFile f(name); }, ExitedWithCode(CHECK_EXIT_STATUS),
                "index/diskfile.cpp:[0-9]+: CDiskFile::CDiskFile\\(char\\*\\): "
                "Assertion `m_dataFile.is_open\\(\\)' failed");
    // Given a block length, the constructor does not need the file; the failure comes only when
    // open asks to read it.
    EXPECT_EXIT(
        {
            CDiskFile f(name, 64);
            f.open(false);
        },
        ExitedWithCode(CHECK_EXIT_STATUS), "void CDiskFile::open\\(bool\\): Assertion `m_dataFile.is_open\\(\\)'");
    // A missing parent directory stops the file from being created, so this covers the writing
    // side.
    Name inMissingDir(dir.file("no/such/dir/t"));
    EXPECT_EXIT(
        {
            CRTree* t = makeTree(inMissingDir.buf, 0);
            t->initRoot();
            t->saveTree();
        },
        ExitedWithCode(CHECK_EXIT_STATUS), "m_dataFile.is_open");
}

TEST_F(FailureTest, PathLongerThanItsBuffer) {
    std::string longPath = dir.path() + "/" + std::string(128, 'x');
    EXPECT_EXIT({ makeTree(longPath, 0); }, ExitedWithCode(CHECK_EXIT_STATUS),
                failure("index/diskfile.cpp", "std::strlen\\(name\\) < sizeof\\(m_fileName\\)"));
    std::string fits = dir.path() + "/";
    // Fills the path to exactly 127 characters, which leaves one byte for the terminator. The
    // subtraction is unsigned, so the directory part must be no longer than 127.
    fits += std::string(127 - fits.size(), 'y');
    CRTree* tree = makeTree(fits, 0);  // 127 characters is the limit
    delete tree;
}

TEST_F(FailureTest, ShortOrCorruptHeader) {
    writeFile(dir.file("t"), "ab");
    EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                failure("index/diskfile.cpp", "m_dataFile.gcount\\(\\) == 4"));
    std::string tiny;
    // 27 is one below the smallest accepted block length. The file is padded to 64 bytes so that
    // the length itself can be read.
    putInt32(tiny, 27);
    tiny.resize(64, '\0');
    writeFile(dir.file("t"), tiny);
    EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                failure("index/diskfile.cpp", "m_blockLength >= 28"));
    std::string huge;
    // This length passes the lower bound but exceeds the 64 bytes of the file.
    putInt32(huge, 1 << 30);
    huge.resize(64, '\0');
    writeFile(dir.file("t"), huge);
    EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                failure("index/diskfile.cpp", "m_blockLength <= fileSize"));
}

TEST_F(FailureTest, TruncatedFile) {
    saveSmallTree(dir.file("t"));
    std::string bytes = readFile(dir.file("t"));
    ASSERT_EQ(bytes.size(), size_t(5 * P));
    // Cuts the last page, number 4, in half; the header, the root and the first two leaves stay
    // whole.
    writeFile(dir.file("t"), bytes.substr(0, size_t(4 * P + P / 2)));
    EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                failure("index/rtree.cpp", ".*corrupt page.*"));
    writeFile(dir.file("t"), bytes.substr(0, size_t(P)));  // header only
    EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                "corrupt page");
}

TEST_F(FailureTest, CorruptPages) {
    saveSmallTree(dir.file("t"));
    const std::string good = readFile(dir.file("t"));
    // The line before the message names the file and the page.
    struct Case {
        // An offset is the page's start plus the field's place. An index page has its level at 0,
        // entry count at 4, total count at 8 and first child at 16; a leaf has its first entry's
        // identifier at 12. With DIM 3 the second child sits at 16 + 28 = 44.
        size_t offset;
        int value;
        const char* what;
        // The page the message must name, which need not be the patched one: a root level of 5 is
        // noticed only at page 2, whose level does not follow from it.
        const char* note;
    } cases[] = {
        {size_t(P + 4), -1, "negative root count", "page 1 is damaged"},
        {size_t(P + 4), 9, "root count above capacity", "page 1 is damaged"},
        {size_t(2 * P + 4), 1000, "leaf count beyond the block", "page 2 is damaged"},
        {size_t(2 * P), 1, "leaf page with an index level", "page 2 is damaged"},
        {size_t(P), 5, "root level that its children do not follow", "page 2 is damaged"},
        {size_t(P + 16), 1, "child pointing at the root", "page 1 is damaged"},
        {size_t(P + 16 + 4 + 8 * DIM), 2, "two children in one block", "page 2 is listed twice"},
        {size_t(P + 16), 9, "child beyond the file", "page 9 lies past the file's last block, 4"},
        {size_t(2 * P + 12), 5, "data entry with a node identifier", "page 2 is damaged"},
        {size_t(P + 8), 1 << 30, "root count larger than the file holds", "page 1 is damaged"},
        {size_t(P + 8), 11, "root count below its leaves", "page 1 is damaged"},
    };
    for (const Case& c : cases) {
        // Starts from the good bytes each time, so a case carries one fault and not those of
        // earlier cases.
        writeFile(dir.file("t"), good);
        patchInt(dir.file("t"), c.offset, c.value);
        // The pattern allows exactly one line break between the note and the "corrupt" message, so
        // the two must stand on adjacent lines.
        EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                    "/t: " + std::string(c.note) + "[^\n]*\n[^\n]*corrupt (page|index)")
            << c.what;
    }
    writeFile(dir.file("t"), good);
    openAndLoad(dir.file("t"));  // the unpatched file loads
}

TEST_F(FailureTest, TreeOfAnotherDimensionality) {
    for (int d = 2; d <= 5; ++d) {
        if (d == DIM) continue;
        saveSmallTree(dir.file("t"));
        // Offset 0 holds the block length. With DIM 3, the value for d = 2 is 244 instead of 320.
        patchInt(dir.file("t"), 0, 92 + 76 * d);
        EXPECT_EXIT(openAndLoad(dir.file("t")), ExitedWithCode(CHECK_EXIT_STATUS),
                    "tree file written for another dimensionality") << d;
    }
    // A 2 KB tree whose capacity is that of another DIM.
    CRTree* tree = makeTree(dir.file("g"), 2048);
    tree->initRoot();
    tree->saveTree();
    delete tree;
    // The block length stays 2048, so only the capacity at offset 8 gives the mismatch away. The
    // value must differ from the tree's own, hence a separate choice for DIM 5.
    patchInt(dir.file("g"), 8, DIM == 5 ? 84 : 42);
    EXPECT_EXIT(openAndLoad(dir.file("g")), ExitedWithCode(CHECK_EXIT_STATUS),
                "another dimensionality");
}

TEST_F(FailureTest, DiskFullWhileSaving) {
    // The whole tree takes five pages and the limit admits three, so the save must fail partway.
    // The limit ends with the child process.
    EXPECT_EXIT(
        {
            limitFileSize(3 * P);
            saveSmallTree(dir.file("t"));
        },
        ExitedWithCode(CHECK_EXIT_STATUS), failure("index/diskfile.cpp", "m_dataFile.good\\(\\)"));
}

TEST(CheckFacility, MessageFormAndStatus) {
    // The pattern spells out the source path and the function name that gtest derives from suite
    // and test, so renaming any of them means changing it here.
    EXPECT_EXIT(CHECK(1 + 1 == 3), ExitedWithCode(CHECK_EXIT_STATUS),
                "[^ ]+: tests/index/failure_test.cpp:[0-9]+: virtual void "
                "CheckFacility_MessageFormAndStatus_Test::TestBody\\(\\): "
                "Assertion `1 \\+ 1 == 3' failed.");
}

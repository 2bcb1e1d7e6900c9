// The block file reads what was written, block by block in any order, and
// reads a file that fits its buffer, from its first block on, with one
// system call: a seek within the bytes it holds moves in them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "diskfile.h"
#include "process.h"

namespace {

// Read system calls of this process so far.
long long readCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

}  // namespace

TEST(BlockFile, BlocksReadBackInAnyOrderWithOneReadForASmallFile) {
    TempDir tmp;
    std::string path = tmp.file("blocks");
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const long kBlock = 320, kBlocks = 6;
    {
        CDiskFile out(name.data(), kBlock);
        out.open(true);
        for (long b = 0; b < kBlocks; b++) {
            std::string data(size_t(b == 0 ? 28 : kBlock), char('a' + b));
            if (b == 0) data.replace(0, 4, std::string("\x40\x01\0\0", 4));  // the block length
            out.writeEntry(b, long(data.size()), &data[0]);
        }
        out.close();
    }
    CDiskFile in(name.data());
    ASSERT_EQ(in.m_blockLength, kBlock);
    in.open(false);
    ASSERT_EQ(in.blockCount(), kBlocks);
    // Reading the counter makes read calls of its own.
    long long start = readCalls();
    long long before = readCalls();
    long long own = before - start;
    for (long b : {0L, 3L, 5L, 1L, 1L, 4L, 2L}) {  // the header first, as a tree reads
        char* data = nullptr;
        in.readEntry(b, &data);
        EXPECT_EQ(data[kBlock - 1], b == 0 ? '\0' : char('a' + b)) << b;
        EXPECT_EQ(data[4], char('a' + b)) << b;
        delete[] data;
    }
    if (before >= 0) {
        EXPECT_EQ(readCalls() - before - own, 1);
    }
    in.close();
}

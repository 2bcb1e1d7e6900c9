// The input examples of README.md, taken from the file itself, build the
// index they describe, and x_zorv's report there has the rows the README
// shows. The examples are DIM 2.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>

#include "builder_files.h"

#if DIM == 2
namespace {

// The fenced block after "<!-- example: NAME -->"; of a block that saves a
// file with a heredoc ("cat > FILE <<'EOF'" ... "EOF"), the file's text.
std::string readmeExample(const std::string& name) {
    std::string readme = readFile(sourcePath("README.md"));
    size_t at = readme.find("<!-- example: " + name + " -->");
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos) return "";
    size_t start = readme.find("```\n", at);
    size_t end = readme.find("\n```", start + 4);
    EXPECT_NE(end, std::string::npos) << name;
    std::string block = readme.substr(start + 4, end - start - 3);
    const std::string open = "<<'EOF'\n", close = "EOF\n";
    size_t body = block.find(open);
    if (block.compare(0, 6, "cat > ") != 0 || body == std::string::npos) return block;
    body += open.size();
    EXPECT_GE(block.size(), body + close.size()) << name;
    EXPECT_EQ(block.substr(block.size() - close.size()), close) << name;
    return block.substr(body, block.size() - close.size() - body);
}

// Hex bytes, white space anywhere, "#" to the end of a line a comment.
std::string fromHexDump(const std::string& dump) {
    std::string bytes, digits;
    bool comment = false;
    for (char c : dump) {
        if (c == '\n') comment = false;
        if (c == '#') comment = true;
        if (comment || std::isspace(static_cast<unsigned char>(c))) continue;
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << c;
        digits += c;
        if (digits.size() == 2) {
            bytes += char(std::stoi(digits, nullptr, 16));
            digits.clear();
        }
    }
    EXPECT_EQ(digits, "");
    return bytes;
}

std::string floats(std::initializer_list<float> vs) {
    std::string b;
    for (float v : vs) putFloat(b, v);
    return b;
}

// The value in front of " # label " may differ (times, the path); the rest
// of the line and every other line must be as shown.
void expectReportLike(const std::string& got, const std::string& shown) {
    std::vector<std::string> g = splitLines(got), s = splitLines(shown);
    ASSERT_EQ(g.size(), s.size()) << got;
    for (size_t i = 0; i < s.size(); ++i) {
        size_t label = s[i].find(" # ");
        if (label == std::string::npos || s[i].find("ZORV SIZE") != std::string::npos ||
            s[i].find("active groups") != std::string::npos)
            EXPECT_EQ(g[i], s[i]);
        else
            EXPECT_EQ(g[i].substr(g[i].find(" # ")), s[i].substr(label)) << g[i];
    }
}

}  // namespace

TEST(Readme, SyntheticExampleBuildsTheIndexItDescribes) {
    std::string dist = fromHexDump(readmeExample("dist-d2"));
    Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
    EXPECT_EQ(dist.size(), 56u);
    EXPECT_EQ(dist, distFile({pair}));

    TempDir tmp;
    writeFile(tmp.file("dist.bin"), dist);
    writeFile(tmp.file("centres.txt"), readmeExample("centres-d2"));
    mkdir(tmp.file("index").c_str(), 0755);
    RunResult b = runProgram({brask(), tmp.file("centres.txt"), tmp.file("dist.bin"),
                              tmp.file("index")});
    ASSERT_EQ(b.status, 0) << b.err;
    // Objects 0 and 1: the template at (10, 10) and at (20, 30).
    EXPECT_EQ(readFile(tmp.file("index/global_STAT")), floats({10, 10, 1, 1, 20, 30, 1, 1}));

    RunResult q = runProgram({binPath("x_zorv-d2"), tmp.file("index")});
    ASSERT_EQ(q.status, 0) << q.err;
    expectReportLike(q.out, readmeExample("x_zorv-output"));
}

TEST(Readme, RealDataExampleBuildsTheIndexItDescribes) {
    TempDir tmp;
    writeFile(tmp.file("real.txt"), readmeExample("real-d2"));
    mkdir(tmp.file("index").c_str(), 0755);
    RunResult b = runProgram({braskReal(), tmp.file("real.txt"), tmp.file("index")});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(readFile(tmp.file("index/global_STAT")), floats({2, 3, 1, 1, 5, 5, 0, 0}));

    RunResult q = runProgram({binPath("x_zorv-d2"), tmp.file("index")});
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_NE(q.out.find("\n1 # ZORV SIZE \n"), std::string::npos) << q.out;
}
#endif

// The query program of this test's option set and DIM, and matchers for
// its console output.
#ifndef TESTS_ENGINE_PROGRAM_H
#define TESTS_ENGINE_PROGRAM_H

#include <cctype>
#include <string>
#include <vector>

#include "options.h"
#include "process.h"

inline std::string zorvProgram(int dim = DIM) {
    static const char* const sets[] = {"", "", "random-", "allcand-", "nostat-"};
    return binPath(std::string("x_zorv-") + sets[ZORV_OPTION_SET] + "d" +
                   std::to_string(dim));
}

// The value of a report line "<value> # <row> ", -1 without one.
inline int reported(const std::string& out, const std::string& row) {
    const std::string label = " # " + row + " ";
    for (const std::string& line : splitLines(out))
        if (line.size() > label.size() &&
            line.compare(line.size() - label.size(), label.size(), label) == 0)
            return std::stoi(line);
    return -1;
}

inline int zorvSize(const std::string& out) { return reported(out, "ZORV SIZE"); }

// A value in the streams' default format (6 significant digits): an
// optional minus, digits with an optional fraction, an optional exponent.
inline bool isNumber(const std::string& s) {
    size_t i = 0, n = s.size();
    if (i < n && s[i] == '-') i++;
    size_t digits = i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) i++;
    if (i == digits) return false;
    if (i < n && s[i] == '.') {
        size_t frac = ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) i++;
        if (i == frac) return false;
    }
    if (i < n && s[i] == 'e') {
        if (++i >= n || (s[i] != '-' && s[i] != '+')) return false;
        size_t exp = ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) i++;
        if (i == exp) return false;
    }
    return i == n;
}

// "Compile at " with the compiler's date ("Mmm dd yyyy", a blank before a
// single-digit day) and time ("hh:mm:ss").
inline bool isBanner(const std::string& s) {
    const std::string head = "Compile at ";
    if (s.size() != head.size() + 20 || s.compare(0, head.size(), head) != 0) return false;
    std::string date = s.substr(head.size(), 11), time = s.substr(head.size() + 12);
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    return std::isupper(static_cast<unsigned char>(date[0])) && date[3] == ' ' &&
           (date[4] == ' ' || digit(date[4])) && digit(date[5]) && date[6] == ' ' &&
           digit(date[7]) && digit(date[10]) && s[head.size() + 11] == ' ' &&
           digit(time[0]) && digit(time[1]) && time[2] == ':' && time[5] == ':' &&
           digit(time[7]);
}

// One expected console line: exact text, a number followed by a label, or
// the banner.
struct Line {
    enum Kind { kExact, kNumberThen, kBanner } kind;
    std::string text;
    bool matches(const std::string& line) const {
        switch (kind) {
        case kExact:
            return line == text;
        case kNumberThen:
            return line.size() > text.size() &&
                   line.compare(line.size() - text.size(), text.size(), text) == 0 &&
                   isNumber(line.substr(0, line.size() - text.size()));
        case kBanner:
            return isBanner(line);
        }
        return false;
    }
};
inline Line exact(const std::string& s) { return {Line::kExact, s}; }
inline Line numberThen(const std::string& label) { return {Line::kNumberThen, label}; }
inline Line banner() { return {Line::kBanner, "<banner>"}; }

// Checks text line by line against the expectation.
inline void expectLines(const std::string& text, const std::vector<Line>& expected,
                        const char* stream) {
    std::vector<std::string> lines = splitLines(text);
    EXPECT_EQ(lines.size(), expected.size()) << stream << ":\n" << text;
    for (size_t i = 0; i < lines.size() && i < expected.size(); i++)
        EXPECT_TRUE(expected[i].matches(lines[i]))
            << stream << " line " << i + 1 << ": '" << lines[i] << "', expected '"
            << expected[i].text << "'";
    // Every line ends with its line end.
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << stream;
    }
}

// The option lines and the two parameter lines of this option set.
inline std::vector<Line> headLines(const std::string& dir) {
    std::vector<Line> lines;
    if (zorv_options::kStatistics) {
        lines.push_back(exact("With statistic information ... "));
        lines.push_back(exact(""));
    }
    if (zorv_options::kMdOrder) {
        lines.push_back(exact("With MD ORDER ... "));
        lines.push_back(exact(""));
    }
    lines.push_back(exact("With divide and conquor paradigm for pairwise comparison ... "));
    lines.push_back(exact(""));
    lines.push_back(exact(dir + " # data file "));
    lines.push_back(exact(std::to_string(DIM) + " # dimension "));
    return lines;
}

struct Counters {
    int validated, pairs, globalIO, objectIO;
};

// The report rows, times by pattern and counters exactly.
inline std::vector<Line> reportLines(const Counters& c) {
    std::vector<Line> lines = {
        numberThen(" # cpu cost (s) "),
        exact(std::to_string(c.validated) + " # validate by Stat "),
        exact("0 # pruned by Stat "),
        exact(std::to_string(c.pairs) + " # pairwise comparison "),
        exact(std::to_string(c.globalIO) + " # IO for global R Tree "),
        exact(std::to_string(c.objectIO) + " # IO for loading objects "),
        exact(std::to_string(c.objectIO + c.globalIO) + " # total IO "),
        numberThen(" # total time cost "),
        numberThen(" # verification  time "),
        numberThen(" # filtering time "),
    };
    if (zorv_options::kFull) {
        lines.push_back(numberThen(" # verification cpu "));
        lines.push_back(numberThen(" # f2 time "));
    }
    return lines;
}

#endif

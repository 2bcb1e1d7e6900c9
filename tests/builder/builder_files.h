// Inputs and expected outputs of the builder for the tests of one DIM:
// distribution, centres and real-data files, the byte image of a tree that
// is one leaf, and readers of an index directory.
#ifndef TESTS_BUILDER_FILES_H
#define TESTS_BUILDER_FILES_H

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "rtree.h"
#include "tree_check.h"

struct Instance {
    std::vector<float> at;  // DIM offsets or coordinates
    float p;
};

struct Template {
    int id;
    std::vector<float> low, high;
    std::vector<Instance> ins;
};

inline std::vector<float> filled(float v) { return std::vector<float>(DIM, v); }

inline std::string distFile(const std::vector<Template>& ts, int dim = DIM) {
    std::string b;
    putInt32(b, int(ts.size()));
    putInt32(b, dim);
    for (const Template& t : ts) {
        putInt32(b, t.id);
        putInt32(b, int(t.ins.size()));
        for (float v : t.low) putFloat(b, v);
        for (float v : t.high) putFloat(b, v);
        for (const Instance& i : t.ins) {
            for (float v : i.at) putFloat(b, v);
            putFloat(b, i.p);
        }
    }
    return b;
}

inline std::string centresFile(const std::vector<std::vector<float>>& cs, int dim = DIM) {
    std::ostringstream os;
    os.precision(9);
    os << cs.size() << " " << dim << "\n";
    for (const auto& c : cs) {
        for (float v : c) os << v << " ";
        os << "\n";
    }
    return os.str();
}

// Real-data file: object i has the identifier 100 + i, instance k 50 + k.
inline std::string realFile(const std::vector<std::vector<std::vector<float>>>& objects,
                            int dim = DIM) {
    std::ostringstream os;
    os.precision(9);
    os << objects.size() << " " << dim << "\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        os << 100 + i << " " << objects[i].size() << "\n";
        for (size_t k = 0; k < objects[i].size(); ++k) {
            os << 50 + k;
            for (float v : objects[i][k]) os << " " << v;
            os << "\n";
        }
    }
    return os.str();
}

struct LeafEntry {
    int id;  // as stored: negative
    float p;
    std::vector<float> low, high;
};

inline std::string padTo(std::string b, size_t size) {
    b.resize(size, '\0');
    return b;
}

// The whole file of a saved tree whose root is a leaf (type 1, the
// builder's factors).
inline std::string leafTreeFile(int pageSize, int capacity, const std::vector<LeafEntry>& es) {
    std::string header;
    putInt32(header, pageSize);
    putInt32(header, 1);
    putInt32(header, capacity);
    for (float f : {0.5f, 32.0f, 0.4f, 0.3f}) putFloat(header, f);
    std::string page;
    putInt32(page, 0);
    putInt32(page, int(es.size()));
    float sum = 0;
    for (const LeafEntry& e : es) sum += e.p;
    putFloat(page, sum);
    for (const LeafEntry& e : es) {
        putInt32(page, e.id);
        putFloat(page, e.p);
        for (float v : e.low) putFloat(page, v);
        for (float v : e.high) putFloat(page, v);
    }
    return padTo(header, size_t(pageSize)) + padTo(page, size_t(pageSize));
}

inline std::vector<float> plus(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> r(DIM);
    for (int d = 0; d < DIM; ++d) r[d] = a[d] + b[d];
    return r;
}

// Summary record the builder must write: float sums in instance order.
inline std::string summaryRecord(const std::vector<Instance>& placed) {
    float mean[DIM] = {}, var[DIM] = {};
    for (const Instance& i : placed)
        for (int d = 0; d < DIM; ++d) mean[d] += i.p * i.at[d];
    for (const Instance& i : placed)
        for (int d = 0; d < DIM; ++d) {
            float diff = i.at[d] - mean[d];
            var[d] += i.p * (diff * diff);
        }
    std::string b;
    for (float v : mean) putFloat(b, v);
    for (float v : var) putFloat(b, v);
    return b;
}

inline int globalFanout(int pageK) {
    const int k1[] = {42, 31, 25, 21};  // 1 KB pages, DIM 2 to 5
    const int k2[] = {84, 63, 50, 42};
    const int k4[] = {170, 127, 102, 85};
    return pageK == 1 ? k1[DIM - 2] : pageK == 2 ? k2[DIM - 2] : k4[DIM - 2];
}
inline int smallPage() { return 92 + 76 * DIM; }

// The data entries of a saved tree, by identifier: slot k holds the entry
// stored as -(k + 1). Fails the test when an identifier is missing or
// repeated, or the tree is unsound. The tree must outlive the result.
inline std::vector<CEntry*> entriesById(CRTree* tree, std::string* fault) {
    loadWholeTree(tree);
    *fault = checkTree(tree);
    std::vector<CEntry*> all = collectEntries(tree->getRoot());
    std::vector<CEntry*> byId(all.size(), NULL);
    for (CEntry* e : all) {
        long k = -e->m_id - 1;
        if (k < 0 || k >= long(all.size()) || byId[size_t(k)] != NULL) {
            *fault += " bad or repeated identifier " + std::to_string(e->m_id);
            continue;
        }
        byId[size_t(k)] = e;
    }
    return byId;
}

// Console lines whose content depends on the build or the clock, checked
// by shape (std::regex draws warnings from the sanitizer build).
inline bool eatDigits(const std::string& s, size_t& i, size_t exact) {
    size_t start = i;
    while (i < s.size() && isdigit((unsigned char)s[i]) && (exact == 0 || i - start < exact)) ++i;
    return exact == 0 ? i > start : i - start == exact;
}
inline bool eatText(const std::string& s, size_t& i, const std::string& text) {
    if (s.compare(i, text.size(), text) != 0) return false;
    i += text.size();
    return true;
}

// "Compiled at " HH:MM:SS, two blanks, "Mmm dd yyyy" (dd may start blank).
inline bool isBannerLine(const std::string& s) {
    size_t i = 0;
    if (!(eatText(s, i, "Compiled at ") && eatDigits(s, i, 2) && eatText(s, i, ":") &&
          eatDigits(s, i, 2) && eatText(s, i, ":") && eatDigits(s, i, 2) && eatText(s, i, "  ")))
        return false;
    if (s.size() != i + 11 || !isupper((unsigned char)s[i]) || !islower((unsigned char)s[i + 1]) ||
        !islower((unsigned char)s[i + 2]) || s[i + 3] != ' ' ||
        !(s[i + 4] == ' ' || isdigit((unsigned char)s[i + 4])))
        return false;
    i += 5;
    return eatDigits(s, i, 1) && eatText(s, i, " ") && eatDigits(s, i, 4);
}

// "%.3lf # Process Time (ms) ( %.2lf s)" of non-negative values.
inline bool isTimingLine(const std::string& s) {
    size_t i = 0;
    return eatDigits(s, i, 0) && eatText(s, i, ".") && eatDigits(s, i, 3) &&
           eatText(s, i, " # Process Time (ms) ( ") && eatDigits(s, i, 0) && eatText(s, i, ".") &&
           eatDigits(s, i, 2) && eatText(s, i, " s)") && i == s.size();
}

// A refused run whose last two lines of standard error are the named
// line and the report of the failed expression.
inline void expectRefusedNaming(const RunResult& r, const std::string& line,
                                const std::string& expr) {
    EXPECT_EQ(r.status, 3) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[lines.size() - 2], line);
    EXPECT_NE(lines.back().find("Assertion `" + expr + "' failed."), std::string::npos)
        << lines.back();
}

inline std::string dimText() { return std::to_string(DIM); }
inline std::string brask() { return binPath("brask-d" + dimText()); }
inline std::string braskReal() { return binPath("brask-real-d" + dimText()); }

// tmp/c.txt, tmp/d.bin and tmp/r.txt are good inputs of both modes; tmp/index
// a good index of two objects whose instance trees x_zorv reads; tmp/empty
// and tmp/out empty directories.
inline void writeSmallInputs(const TempDir& tmp) {
    Template pair{0, filled(-1), filled(1), {{filled(-1), 0.5f}, {filled(1), 0.5f}}};
    writeFile(tmp.file("c.txt"), centresFile({filled(10), filled(20)}));
    writeFile(tmp.file("d.bin"), distFile({pair}));
    writeFile(tmp.file("r.txt"), realFile({{filled(1), filled(2)}, {filled(5)}}));
    for (const char* dir : {"index", "empty", "out"}) mkdir(tmp.file(dir).c_str(), 0755);
    RunResult r = runProgram({braskReal(), tmp.file("r.txt"), tmp.file("index")});
    ASSERT_EQ(r.status, 0) << r.err;
}

// A refused run whose standard error ends with the note, then the report
// of program (at the source file, when given) on the failed expression.
inline void expectNoteThenMessage(const RunResult& r, const std::string& program,
                                  const std::string& note, const std::string& expr,
                                  const std::string& source = "") {
    EXPECT_EQ(r.status, 3) << r.err;
    std::vector<std::string> lines = splitLines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[lines.size() - 2], note) << r.err;
    const std::string& last = lines.back();
    std::string head = program + ": " + (source.empty() ? "" : source + ":");
    std::string tail = ": Assertion `" + expr + "' failed.";
    EXPECT_EQ(last.rfind(head, 0), 0u) << last;
    ASSERT_GE(last.size(), tail.size()) << last;
    EXPECT_EQ(last.substr(last.size() - tail.size()), tail) << last;
}


#endif

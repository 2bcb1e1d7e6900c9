// Index directories that the query program must refuse, end to end: files
// missing, empty, cut short, garbage, of another DIM, mixed from two
// indexes or holding values that are not finite; and the well-formed builds
// it must answer.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "bad_input.h"

namespace {

namespace fs = std::filesystem;

// Inputs for the brask of the other DIM: one template of two instances at
// 100 centres.
std::string otherDistFile() {
    // The bytes follow the order brask reads: four header integers, the template's box as all low
    // bounds (0) and then all high bounds (1), and each instance as its coordinates followed by
    // its weight. The two weights of 0.5 sum to 1.
    const int d = otherDim();
    std::string b;
    for (int v : {1, d, 0, 2}) putInt32(b, v);
    for (int k = 0; k < 2 * d; ++k) putFloat(b, k < d ? 0.0f : 1.0f);
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < d; ++j) putFloat(b, float(k));
        putFloat(b, 0.5f);
    }
    return b;
}

std::string otherCentresFile() {
    // The header gives the number of centres and the dimension, and one row per centre follows.
    std::string s = "100 " + std::to_string(otherDim()) + "\n";
    for (int i = 0; i < 100; ++i) {
        // Coordinates are whole numbers from 0 to 88: centre 30 has 30 * 3 % 89 = 1 in dimension
        // 0. Centres 89 to 99 repeat centres 0 to 10, since 89 * (j + 3) leaves no remainder.
        for (int j = 0; j < otherDim(); ++j) s += std::to_string((i * (j + 3)) % 89) + " ";
        s += "\n";
    }
    return s;
}

// An index directory built by brask, then spoilt by a row; the line before
// the message starts with what note gives for the spoilt directory, if the
// row has one.
struct IndexRow {
    const char* name;
    // Gets tmp as well as the copy to damage, because some rows take files from tmp/other.
    std::function<void(const TempDir& tmp, const std::string& dir)> spoil;
    // The condition that must fail and the source file it stands in.
    Refusal refusal;
    // Called after spoil, so it may read the damaged file. Left empty, it switches off the check
    // of the message line for that row.
    std::function<std::string(const std::string& dir)> note = nullptr;
};

// A good index of this DIM in tmp/out and one of the other DIM in tmp/other.
void buildIndexes(const TempDir& tmp) {
    buildGood(Build(), tmp);
    writeFile(tmp.file("other-centres.txt"), otherCentresFile());
    writeFile(tmp.file("other-dist.bin"), otherDistFile());
    // The output directory is made before brask runs.
    mkdir(tmp.file("other").c_str(), 0755);
    RunResult r = runProgram({binPath("brask-d" + std::to_string(otherDim())),
                              tmp.file("other-centres.txt"), tmp.file("other-dist.bin"),
                              tmp.file("other"), "1"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// The bytes s with the float word at offset replaced by v.
std::string withFloat(std::string s, size_t offset, float v) {
    // putFloat appends to an empty string, so word is exactly four bytes and the result keeps the
    // length of s. Size checks therefore still pass, and the value itself has to be refused. The
    // offset must leave four bytes before the end, or the string would grow or replace would
    // throw.
    std::string word;
    putFloat(word, v);
    return s.replace(offset, 4, word);
}

std::vector<IndexRow> indexRows() {
    const std::string DISKFILE = "index/diskfile.cpp", RTREE = "index/rtree.cpp",
                      SKY = "query/sky.cpp";
    // These pairs repeat conditions of the program word for word, including the message joined on
    // with &&, so a condition reworded there has to be reworded here.
    const Refusal missing = {"m_dataFile.is_open()", DISKFILE};
    const Refusal empty = {"m_dataFile.gcount() == 4", DISKFILE};
    // What garbage meets first in a tree file: its first four bytes, read as the page size, must
    // come out below 28.
    const Refusal negativeBlock = {"m_blockLength >= 28", DISKFILE};
    const Refusal rootCount = {
        "m_root->m_num >= 0 && m_root->m_num <= (m_file->blockCount() - 1) * m_nodeCapacity && "
        "\"corrupt page\"",
        RTREE};
    // A page cut short does not count as a block, so its number falls outside this range.
    const Refusal blockMissing = {"id >= 1 && id < blocks && \"corrupt page\"", RTREE};
    const Refusal otherDimTree = {
        "fitsThisDim() && \"tree file written for another dimensionality\"", RTREE};
    const Refusal statSize = {
        "statBytes == m_numGroups * kStatRecordBytes && "
        "\"global_STAT must hold one summary record per object\"",
        SKY};
    const std::string GROUP = "query/group.cpp";
    // The record against the object's box when its root is read, against
    // its instances when they are.
    const Refusal otherSummary = {
        "fits && \"corrupt index: a summary record does not fit its object\"", GROUP};
    // This condition covers negative variances as well as NaN and infinity, although its message
    // speaks only of values that are not finite.
    const Refusal notFinite = {
        "valid && \"corrupt index: global_STAT holds a value that is not finite\"", SKY};
    auto remove = [](const std::string& p) { std::remove(p.c_str()); };
    auto emptied = [](std::string) { return std::string(); };
    // The length is kept, so garbage in global_STAT passes the size check and is refused for its
    // values.
    auto garbled = [](std::string s) { return garbage(s.size()); };
    // Header and root only: the root counts more entries than one page holds.
    auto rootOnly = [](std::string s) { return cut(s, 2 * size_t(getInt32(s, 0))); };
    auto oneByteShort = [](std::string s) { return cut(s, s.size() - 1); };
    auto copyOther = [](const TempDir& tmp, const std::string& d, const std::string& name) {
        writeFile(d + "/" + name, readFile(tmp.file("other/" + name)));
    };
    // Non-finite floats in pages: the first entry's upper bound in the root
    // page, or the first weight in a leaf page (block size P, root block 1).
    auto rootBound = [=](std::string s) {
        // A page starts with its level; 0 marks a leaf. A leaf has a 12-byte header and 8 bytes
        // before an entry's box, an index page 16 and 4, so both cases come to P + 20. With P =
        // 1024 the box starts at byte 1044.
        size_t P = size_t(getInt32(s, 0)), entries = getInt32(s, P) == 0 ? P + 12 + 8 : P + 16 + 4;
        // A box holds DIM low bounds and then DIM high bounds, so skipping 4 * DIM bytes lands on
        // the high bound of dimension 0.
        return withFloat(s, entries + 4 * DIM, std::numeric_limits<float>::infinity());
    };
    auto leafWeight = [=](std::string s) {
        // The search starts at the root, which may itself be the leaf, and goes forward page by
        // page. It relies on a sound tree, where some page has level 0.
        size_t P = size_t(getInt32(s, 0)), leaf = P;
        while (getInt32(s, leaf) != 0) leaf += P;
        // Past the 12-byte page header and the entry's 4-byte identifier. For a leaf in block 3
        // with P = 1024 that is 3072 + 16 = 3088.
        return withFloat(s, leaf + 12 + 4, std::numeric_limits<float>::quiet_NaN());
    };
    const Refusal badBound = {"std::isfinite(low[d]) && std::isfinite(high[d]) && \"corrupt page\"",
                              "index/node.cpp"};
    // The lines that name the damaged file, and the page where one is known.
    auto noIndex = [](const std::string& d) {
        return d + " holds no complete index: a build into it did not finish, or it is not "
                   "an index directory; brask writes one";
    };
    auto tooShort = [](const char* file) {
        // The inner function copies only the pointer, which stays valid because the callers pass
        // string literals.
        return [=](const std::string& d) {
            return d + "/" + file + ": empty, or shorter than the page size that starts a tree file";
        };
    };
    auto badPageSize = [](const char* file) {
        // Stops before the number, as the test compares only the start of the line and the value
        // depends on the garbage.
        return [=](const std::string& d) { return d + "/" + file + ": its page size "; };
    };
    auto rootPage = [](const char* file) {
        // Block 0 holds the file's header, so the root is page 1.
        return [=](const std::string& d) { return d + "/" + file + ": page 1 is damaged"; };
    };
    auto lastPageCut = [](const char* file) {
        return [=](const std::string& d) {
            std::string path = d + "/" + file, s = readFile(path);
            // Integer division drops the partial page. Five pages of 1024 bytes less one byte are
            // 5119 bytes, which gives 4 blocks, 0 to 3, and the message names page 4 as lying past
            // block 3.
            size_t blocks = s.size() / size_t(getInt32(s, 0));
            return path + ": page " + std::to_string(blocks) + " lies past the file's last block, " +
                   std::to_string(blocks - 1) + ": a cut or damaged tree file";
        };
    };
    auto pageDamaged = [](const char* file) {
        // Stops before the page number, because the position of the first leaf depends on the
        // shape of the tree.
        return [=](const std::string& d) { return d + "/" + file + ": page "; };
    };
    const std::vector<IndexRow> nonFinite = {
        {"global with an infinite bound", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", rootBound);
         }, badBound, rootPage("global")},
        {"instance tree with an infinite bound", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", rootBound);
         }, badBound, rootPage("0")},
        {"instance tree with a NaN weight", [=](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", leafWeight);
         }, {"std::isfinite(e->m_p) && \"corrupt page\"", "index/leafnode.cpp"}, pageDamaged("0")},
    };
    std::vector<IndexRow> rows = {
        {"directory missing", [&](const TempDir&, const std::string& d) { fs::remove_all(d); },
         missing, [](const std::string& d) {
             // Here the system's reason is expected. When the directory exists but global does
             // not, noIndex gives the line instead.
             return "cannot open " + d + "/global: No such file or directory";
         }},
        {"directory is a file", [&](const TempDir&, const std::string& d) {
             fs::remove_all(d);
             writeFile(d, "not a directory");
         }, missing},
        {"directory empty", [&](const TempDir&, const std::string& d) {
             for (const fs::directory_entry& e : fs::directory_iterator(d)) fs::remove_all(e.path());
         }, missing, noIndex},
        {"global missing", [&](const TempDir&, const std::string& d) { remove(d + "/global"); }, missing,
         noIndex},
        {"global empty", [&](const TempDir&, const std::string& d) { replaceFile(d + "/global", emptied); },
         empty, tooShort("global")},
        {"global of 3 bytes", [&](const TempDir&, const std::string& d) {
             // One byte fewer than the page size takes, so the read of four bytes falls short.
             replaceFile(d + "/global", [](std::string s) { return cut(s, 3); });
         }, empty, tooShort("global")},
        {"global garbage", [&](const TempDir&, const std::string& d) { replaceFile(d + "/global", garbled); },
         negativeBlock, badPageSize("global")},
        {"global cut after its root", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", rootOnly);
         }, rootCount, rootPage("global")},
        {"global one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global", oneByteShort);
         }, blockMissing, lastPageCut("global")},
        {"global of another DIM", [&](const TempDir& t, const std::string& d) { copyOther(t, d, "global"); },
         otherDimTree},
        {"global_STAT missing", [&](const TempDir&, const std::string& d) { remove(d + "/global_STAT"); },
         {"ofile.is_open()", SKY}},
        {"global_STAT empty", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", emptied);
         }, statSize},
        {"global_STAT one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", oneByteShort);
         }, statSize},
        // Of the right size: garbage holds a negative variance or a value beyond the floats.
        {"global_STAT garbage", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", garbled);
         }, notFinite},
        {"global_STAT with a garbage tail", [&](const TempDir&, const std::string& d) {
             // The size must match exactly: a file that is too long is refused just like one that
             // is too short.
             replaceFile(d + "/global_STAT", [](std::string s) { return s + garbage(7); });
         }, statSize},
        {"global_STAT of another DIM", [&](const TempDir& t, const std::string& d) {
             copyOther(t, d, "global_STAT");
         }, statSize},
        {"instance tree missing", [&](const TempDir&, const std::string& d) { remove(d + "/0"); }, missing},
        {"instance tree empty", [&](const TempDir&, const std::string& d) { replaceFile(d + "/0", emptied); },
         empty, tooShort("0")},
        {"instance tree garbage", [&](const TempDir&, const std::string& d) { replaceFile(d + "/0", garbled); },
         negativeBlock, badPageSize("0")},
        {"instance tree cut after its root", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", rootOnly);
         }, rootCount, rootPage("0")},
        {"instance tree one byte short", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/0", oneByteShort);
         }, blockMissing, lastPageCut("0")},
        {"instance tree of another DIM", [&](const TempDir& t, const std::string& d) { copyOther(t, d, "0"); },
         otherDimTree},
        {"instance tree is a directory", [&](const TempDir&, const std::string& d) {
             // The file has to go before a directory can take its name. The directory can be
             // opened but yields no bytes, hence the refusal for an empty file and not for a
             // missing one.
             remove(d + "/0");
             mkdir((d + "/0").c_str(), 0755);
         }, empty, tooShort("0")},

        // Files that do not belong together, and summaries that are not finite.
        {"global_STAT of the other DIM brought to this size", [&](const TempDir& t, const std::string& d) {
             // Whole copies of the other file are joined until they reach this size and are then
             // cut to it: to fill 2400 bytes from 1600 takes two copies, 3200 bytes, cut back. The
             // size check passes and the values are finite, so only the comparison with the
             // objects can refuse them.
             size_t size = readFile(d + "/global_STAT").size();
             std::string other;
             while (other.size() < size) other += readFile(t.file("other/global_STAT"));
             writeFile(d + "/global_STAT", cut(other, size));
         }, otherSummary},
        {"global_STAT with two records swapped", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // A record is 2 * DIM floats, the variances in its second half. Exchanging
                 // records 0 and 1 leaves the size and every single value valid, so the fault
                 // shows only against the objects' boxes or instances.
                 const size_t record = 8 * DIM;
                 return s.substr(record, record) + s.substr(0, record) + s.substr(2 * record);
             });
         }, otherSummary},
        {"two instance trees swapped", [&](const TempDir&, const std::string& d) {
             // Kept in memory because the next line overwrites the file. Both trees stay whole;
             // what gives them away is that each no longer lies in the box that global holds for
             // its number.
             std::string zero = readFile(d + "/0");
             writeFile(d + "/0", readFile(d + "/1"));
             writeFile(d + "/1", zero);
         }, {"m_mbr->isContain(root->m_mbr) && "
             "\"corrupt index: an instance tree outside its object's box\"", GROUP}},
        {"global_STAT with a NaN", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // The second float of record 4, ahead of that record's variances. With DIM = 3
                 // this is byte 4 * 24 + 4 = 100.
                 return withFloat(s, 4 * 8 * DIM + 4, std::numeric_limits<float>::quiet_NaN());
             });
         }, notFinite},
        {"global_STAT with a negative variance", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 // The first variance of record 99, at byte 99 * 24 + 12 = 2388 for DIM = 3, so
                 // the good index needs at least 100 objects. The value is finite and tiny, which
                 // shows that the sign is checked without a tolerance.
                 return withFloat(s, 99 * 8 * DIM + 4 * DIM, -1e-30f);
             });
         }, notFinite},
        {"global_STAT with a minus infinite variance", [&](const TempDir&, const std::string& d) {
             replaceFile(d + "/global_STAT", [](std::string s) {
                 return withFloat(s, 99 * 8 * DIM + 4 * DIM, -std::numeric_limits<float>::infinity());
             });
         }, notFinite},
    };
    rows.insert(rows.end(), nonFinite.begin(), nonFinite.end());
    return rows;
}

// Both indexes are built once. Each row then damages a fresh copy of the good one and runs the
// query program on it, so rows do not depend on each other or on their order.
TEST(DamagedIndex, QueryRefusesBadIndexDirectories) {
    TempDir tmp;
    buildIndexes(tmp);
    for (const IndexRow& row : indexRows()) {
        SCOPED_TRACE(row.name);
        std::string dir = tmp.file("spoilt");
        // The row before may have left a damaged directory, a plain file or nothing at all under
        // this name.
        fs::remove_all(dir);
        fs::copy(tmp.file("out"), dir, fs::copy_options::recursive);
        row.spoil(tmp, dir);
        RunResult r = runProgram({zorv(), dir});
        expectRefused(r, zorv(), row.refusal);
        // The refusal has to come before a result is printed.
        EXPECT_EQ(r.out.find(" # ZORV SIZE "), std::string::npos);
        if (row.note) {
            std::vector<std::string> lines = splitLines(r.err);
            // Keeps lines.size() - 2 below from wrapping round, as the size is unsigned.
            ASSERT_GE(lines.size(), 2u) << r.err;
            std::string want = row.note(dir);
            // The last line of the error output carries the failed condition and the one before it
            // the note. Comparing only as many characters as want has lets a note be the mere
            // start of a line.
            EXPECT_EQ(lines[lines.size() - 2].substr(0, want.size()), want) << r.err;
        }
    }
}

// The query program's bounds on the summaries let every build of well-formed
// data pass: coordinates near 0, beyond 1e7 and negative, and a thousand
// instances that share a coordinate, whose float mean drifts the most.
TEST(DamagedIndex, WellFormedBuildsAtTheEdgesOfTheBoundsAreAnswered) {
    // Each value serves as a centre in synthetic mode and as both shift and scale in real mode.
    // 2e-38 lies just above the smallest normal float, about 1.2e-38.
    const std::vector<float> far = {0.0f, 1e-30f, -1e-30f, 2e-38f, -2.5e7f, 3e7f, 1e15f, -1e12f};
    const int n = 1000;
    auto instance = [](int k, int n) {
        std::vector<float> at(DIM, 0.0f);  // dimension 0: the same for all
        // Fractions in [0, 1): with n = 1000, instance 400 has 400 * 3 % 1000 = 200 in dimension
        // 1, so 0.2.
        for (int d = 1; d < DIM; ++d) at[d] = float((k * (d + 2)) % n) / float(n);
        return at;
    };
    // The box can start as the point 0 because instance 0 lies there; the loop below widens it to
    // the exact bounds of the instances.
    Template many{0, filled(0), filled(0), {}};
    for (int k = 0; k < n; ++k) {
        // 0.001 is not exactly a float, so a thousand of these weights need not add up to exactly
        // 1 in float arithmetic.
        many.ins.push_back({instance(k, n), 1.0f / float(n)});
        for (int d = 0; d < DIM; ++d) {
            many.low[d] = std::min(many.low[d], many.ins.back().at[d]);
            many.high[d] = std::max(many.high[d], many.ins.back().at[d]);
        }
    }
    std::vector<std::vector<float>> centres;
    std::vector<std::vector<std::vector<float>>> objects;
    for (float c : far) {
        centres.push_back(filled(c));
        std::vector<std::vector<float>> ins;
        for (int k = 0; k < n; ++k) {
            std::vector<float> at = instance(k, n);
            // The spread grows with c because near 1e15 neighbouring floats are about 6.7e7 apart,
            // and adding a mere fraction would change nothing. For c = 3e7 a fraction of 0.2 gives
            // 3.6e7. A centre of 0 uses scale 1, or all instances would fall together.
            for (float& v : at) v = v * (c == 0 ? 1 : c) + c;
            ins.push_back(at);
        }
        objects.push_back(ins);
    }
    // Synthetic mode places the one template at every centre; real mode reads the eight objects
    // with their instances written out.
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real" : "synthetic");
        TempDir tmp;
        Build b;
        b.real = real;
        b.centres = centresFile(centres);
        b.dist = distFile({many});
        b.realData = realFile(objects);
        b.extra = {};
        mkdir(tmp.file("out").c_str(), 0755);
        RunResult built = runProgram(b.args(tmp));
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult q = runProgram({zorv(), tmp.file("out")});
        EXPECT_EQ(q.status, 0) << q.err;
        EXPECT_NE(q.out.find(" # ZORV SIZE "), std::string::npos) << q.out;
    }
}

// g = 2 instances at (5, 5, ..) and 3 at (12, 5, ..) does not dominate
// e = {(10, 10, ..), (20, 10, ..)}: at (10, 10, ..) g holds 0.4, e 0.5.
// The statistics bound cannot prune e on its true variance, but would on a
// variance of 0 written over its record. e is numbered beyond the objects
// loaded ahead of the search; the objects between lie above g's box.
TEST(DamagedIndex, AZeroVarianceOverASpreadObjectIsNotTakenOnTrust) {
    auto at = [](float x, float rest) {
        std::vector<float> p = filled(rest);
        p[0] = x;
        return p;
    };
    const long e = 60000;  // the first object that x_zorv does not load ahead
    std::ostringstream text;
    // The header gives the number of objects, 60001, and the dimension. Each object follows with
    // its number and instance count, then one line per instance. The file holds no weights: an
    // object's instances count equally, 0.2 each for g and 0.5 each for e.
    text << e + 1 << " " << DIM << "\n0 5\n";
    for (int k = 0; k < 5; k++) {
        text << k;
        for (float v : at(k < 2 ? 5 : 12, 5)) text << " " << v;
        text << "\n";
    }
    // One instance at 1000 in every dimension, above g's upper corner (12, 5, ..), so g dominates
    // each of these objects and none reaches the answer.
    for (long i = 1; i < e; i++) {
        text << i << " 1\n0";
        for (int d = 0; d < DIM; d++) text << " 1000";
        text << "\n";
    }
    text << e << " 2\n";
    for (int k = 0; k < 2; k++) {
        text << k;
        for (float v : at(k == 0 ? 10 : 20, 10)) text << " " << v;
        text << "\n";
    }
    TempDir tmp;
    writeFile(tmp.file("real.txt"), text.str());
    mkdir(tmp.file("out").c_str(), 0755);
    RunResult built = runProgram({braskReal(), tmp.file("real.txt"), tmp.file("out")});
    ASSERT_EQ(built.status, 0) << built.err;
    RunResult q = runProgram({zorv(), tmp.file("out")});
    ASSERT_EQ(q.status, 0) << q.err;
    // The answer before the damage: g and e. The line break ahead of the 2 keeps a count such as
    // 12 from matching.
    EXPECT_NE(q.out.find("\n2 # ZORV SIZE \n"), std::string::npos) << q.out;

    // e's instances at 10 and 20 have mean 15 and variance 25 in dimension 0. A variance of 0 is
    // finite, not negative and leaves the size unchanged, so only a comparison with the instances
    // can expose it. With DIM = 3 it goes to byte 60000 * 24 + 12 = 1440012.
    replaceFile(tmp.file("out/global_STAT"), [e](std::string s) {
        return withFloat(s, e * 8 * DIM + 4 * DIM, 0.0f);  // e's variance in dimension 0
    });
    q = runProgram({zorv(), tmp.file("out")});
    expectRefused(q, zorv(),
                  {"fits && \"corrupt index: a summary record does not fit its object\"",
                   "query/group.cpp"});
}

}  // namespace

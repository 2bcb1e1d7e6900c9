// Index files whose values stay finite but are damaged, end to end: each
// row spoils one field of a tree that brask wrote and expects x_zorv to
// refuse the directory, naming the page or the object. And the other side:
// indexes that brask writes from valid random data, in both modes, are
// accepted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "builder_files.h"
#include "check.h"

namespace {

namespace fs = std::filesystem;

std::string zorv() { return binPath("x_zorv-d" + dimText()); }

// The pages of a saved tree file, by block number (see index/rtree.cpp,
// indexnode.cpp and leafnode.cpp for the layouts).
class TreeFile {
public:
    explicit TreeFile(const std::string& path)
        : m_path(path), m_bytes(readFile(path)), m_P(size_t(getInt32(m_bytes, 0))) {}
    ~TreeFile() { writeFile(m_path, m_bytes); }

    int level(int block) const { return getInt32(m_bytes, page(block)); }
    int count(int block) const { return getInt32(m_bytes, page(block) + 4); }
    int firstLeaf() const {
        int block = 1;
        while (level(block) != 0) ++block;
        return block;
    }
    int blocks() const { return int(m_bytes.size() / m_P); }
    int id(int block, int k) const { return getInt32(m_bytes, entry(block, k)); }
    // The leaf that holds the data entry stored as id, and its position.
    std::pair<int, int> find(int wanted) const {
        for (int block = 1; block < blocks(); ++block)
            if (level(block) == 0)
                for (int k = 0; k < count(block); ++k)
                    if (id(block, k) == wanted) return {block, k};
        ADD_FAILURE() << "no entry " << wanted << " in " << m_path;
        return {1, 0};
    }

    // Fields: the page's own count (index pages) and weight, an entry's
    // weight (leaf pages) and bounds.
    size_t pageCount(int block) const { return page(block) + 8; }
    size_t pageWeight(int block) const { return page(block) + (level(block) == 0 ? 8 : 12); }
    size_t weight(int block, int k) const { return entry(block, k) + 4; }
    size_t low(int block, int k, int d) const { return box(block, k) + 4 * size_t(d); }
    size_t high(int block, int k, int d) const { return box(block, k) + 4 * size_t(DIM + d); }
    // The union of a page's entries' upper corners.
    std::vector<float> highest(int block) const {
        std::vector<float> h = filled(-FLT_MAX);
        for (int k = 0; k < count(block); ++k)
            for (int d = 0; d < DIM; ++d) h[size_t(d)] = std::max(h[size_t(d)], get(high(block, k, d)));
        return h;
    }

    float get(size_t at) const { return getFloat(m_bytes, at); }
    void set(size_t at, float v) { replace(at, [&](std::string& w) { putFloat(w, v); }); }
    void setInt(size_t at, int v) { replace(at, [&](std::string& w) { putInt32(w, v); }); }

private:
    size_t page(int block) const { return size_t(block) * m_P; }
    size_t entry(int block, int k) const {
        return level(block) == 0 ? page(block) + 12 + size_t(k) * (8 + 8 * DIM)
                                 : page(block) + 16 + size_t(k) * (4 + 8 * DIM);
    }
    size_t box(int block, int k) const { return entry(block, k) + (level(block) == 0 ? 8 : 4); }
    void replace(size_t at, const std::function<void(std::string&)>& put) {
        std::string word;
        put(word);
        m_bytes.replace(at, 4, word);
    }

    std::string m_path, m_bytes;
    size_t m_P;
};

// 20 objects from two templates, 100 instances (an instance tree of three
// levels) and 3, with boxes of side 1 whose corners lie within 0.8 of each
// other: every box overlaps every other, so that x_zorv loads, and checks,
// every object when it starts. The small global page makes global two
// levels deep.
void buildSmallIndex(const TempDir& tmp) {
    Template many{0, filled(0), filled(1), {}}, few{1, filled(0), filled(1), {}};
    for (int k = 0; k < 100; ++k) {
        std::vector<float> at(DIM);
        for (int d = 0; d < DIM; ++d) at[size_t(d)] = float((k * (2 * d + 7) + d) % 101) / 100.0f;
        many.ins.push_back({at, 0.01f});
    }
    few.ins = {{filled(0), 0.25f}, {filled(0.5f), 0.25f}, {filled(1), 0.5f}};
    std::vector<std::vector<float>> centres;
    for (int i = 0; i < 20; ++i) {
        std::vector<float> c(DIM);
        for (int d = 0; d < DIM; ++d) c[size_t(d)] = float((i * (2 * d + 3)) % 20) * 0.04f;
        centres.push_back(c);
    }
    writeFile(tmp.file("c.txt"), centresFile(centres));
    writeFile(tmp.file("d.bin"), distFile({many, few}));
    mkdir(tmp.file("good").c_str(), 0755);
    RunResult r = runProgram({brask(), tmp.file("c.txt"), tmp.file("d.bin"), tmp.file("good"), "0"});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string pageNote(const std::string& path, int block) {
    return path + ": page " + std::to_string(block) + " is damaged";
}

// One damaged field: the spoilt file of the index directory, the damage
// (which returns the line that must name the page or the object) and the
// failed condition.
struct DamageRow {
    const char* name;
    const char* file;
    std::function<std::string(TreeFile&, const std::string& path)> damage;
    std::string expr;
};

const std::string ORDERED = "ordered && \"corrupt index: a box whose low bound lies above its high bound\"";
const std::string WEIGHT = "probability && \"corrupt index: an entry's weight lies outside [0, 1]\"";
const std::string MASS = "massOne && \"the index was built from probabilities that do not sum to 1\"";
const std::string SUM = "weighed && \"corrupt index: a page's weight is not the sum of its entries' weights\"";
const std::string COUNT = "counted && \"corrupt index: a page's count is not the sum of its children's\"";
const std::string INSIDE = "inside && \"corrupt index: an entry outside its page's box in the parent page\"";
const std::string POINT = "points && \"corrupt index: an instance that is not a point\"";
const std::string LOOSE = "exact && \"corrupt index: an object's box is looser than its instances; rebuild it\"";

std::vector<DamageRow> damageRows() {
    return {
        // Object 0's instance tree: root (block 1) at level 2, then level 1.
        {"an instance with its low bound above its high one", "0",
         [](TreeFile& t, const std::string& path) {
             int leaf = t.firstLeaf();
             t.set(t.low(leaf, 0, 0), t.get(t.high(leaf, 0, 0)) + 0.25f);
             return pageNote(path, leaf);
         }, ORDERED},
        {"an instance weight above 1", "0",
         [](TreeFile& t, const std::string& path) {
             int leaf = t.firstLeaf();
             t.set(t.weight(leaf, 1), 1.5f);
             return pageNote(path, leaf);
         }, WEIGHT},
        {"a negative instance weight", "0",
         [](TreeFile& t, const std::string& path) {
             int leaf = t.firstLeaf();
             t.set(t.weight(leaf, 0), -0.01f);
             return pageNote(path, leaf);
         }, WEIGHT},
        {"a leaf weight that is not its entries' sum", "0",
         [](TreeFile& t, const std::string& path) {
             int leaf = t.firstLeaf();
             t.set(t.pageWeight(leaf), t.get(t.pageWeight(leaf)) + 0.125f);
             return pageNote(path, leaf);
         }, SUM},
        {"a root weight that is not its children's sum", "0",
         [](TreeFile& t, const std::string& path) {
             t.set(t.pageWeight(1), 0.5f);
             return pageNote(path, 1);
         }, SUM},
        // Every weight of object 1's tree (template few, one leaf) halved:
        // a whole file, from input whose probabilities sum to 0.5.
        {"an instance tree whose weights sum to 0.5", "1",
         [](TreeFile& t, const std::string&) {
             EXPECT_EQ(t.level(1), 0);
             for (int k = 0; k < t.count(1); ++k) t.set(t.weight(1, k), t.get(t.weight(1, k)) / 2);
             t.set(t.pageWeight(1), t.get(t.pageWeight(1)) / 2);
             return std::string("object 1: its probabilities sum to 0.5, and the search needs 1 for "
                                "every object: the input was at fault, not the index; rebuild the "
                                "index from input whose probabilities sum to 1");
         }, MASS},
        {"an inner count that is not its children's sum", "0",
         [](TreeFile& t, const std::string& path) {
             t.setInt(t.pageCount(2), t.count(2) + 1);  // the root then disagrees with it
             return pageNote(path, 1);
         }, COUNT},
        {"a child's box in the root narrower than its entries", "0",
         [](TreeFile& t, const std::string& path) {
             t.set(t.high(1, 0, 0), t.get(t.low(1, 0, 0)));
             return pageNote(path, 2);
         }, INSIDE},
        {"an instance that is a box inside its leaf's box", "0",
         [](TreeFile& t, const std::string&) {
             int leaf = t.firstLeaf();
             std::vector<float> h = t.highest(leaf);
             for (int d = 0; d < DIM; ++d) t.set(t.high(leaf, 0, d), h[size_t(d)]);
             return std::string("object 0: an instance of its tree is not a point");
         }, POINT},

        // global: object i under the identifier -(i + 1), in leaves below
        // the root (block 1).
        {"global: a box with its low bound above its high one", "global",
         [](TreeFile& t, const std::string& path) {
             t.set(t.low(1, 0, DIM - 1), t.get(t.high(1, 0, DIM - 1)) + 1);
             return pageNote(path, 1);
         }, ORDERED},
        {"global: a leaf of weight 0.5", "global",
         [](TreeFile& t, const std::string& path) {
             int leaf = t.find(-1).first;
             t.set(t.pageWeight(leaf), 0.5f);
             return pageNote(path, leaf);
         }, SUM},
        {"global: an object's box beyond its leaf's box in the root", "global",
         [](TreeFile& t, const std::string& path) {
             std::pair<int, int> at = t.find(-1);
             t.set(t.high(at.first, at.second, 0), 100);
             return pageNote(path, at.first);
         }, INSIDE},
        {"global: an object's box looser than its instances", "global",
         [](TreeFile& t, const std::string&) {
             // An object below its leaf's upper corner in some dimension
             // grows up to that corner: still within the root's box for it.
             for (int leaf = 1; leaf < t.blocks(); ++leaf) {
                 if (t.level(leaf) != 0) continue;
                 std::vector<float> h = t.highest(leaf);
                 for (int k = 0; k < t.count(leaf); ++k)
                     for (int d = 0; d < DIM; ++d)
                         if (t.get(t.high(leaf, k, d)) < h[size_t(d)]) {
                             t.set(t.high(leaf, k, d), h[size_t(d)]);
                             return "object " + std::to_string(-t.id(leaf, k) - 1) +
                                    ": its box in global is not the bounding box of its "
                                    "instances: rebuild the index with this brask";
                         }
             }
             ADD_FAILURE() << "no box to loosen";
             return std::string();
         }, LOOSE},
    };
}

TEST(DamagedTree, QueryRefusesDamagedFiniteValues) {
    TempDir tmp;
    buildSmallIndex(tmp);
    RunResult good = runProgram({zorv(), tmp.file("good")});
    ASSERT_EQ(good.status, 0) << good.err;
    ASSERT_NE(good.out.find("\n20 # active groups"), std::string::npos) << good.out;
    for (const DamageRow& row : damageRows()) {
        SCOPED_TRACE(row.name);
        const std::string dir = tmp.file("spoilt");
        fs::remove_all(dir);
        fs::copy(tmp.file("good"), dir, fs::copy_options::recursive);
        const std::string path = dir + "/" + row.file;
        std::string note;
        {
            TreeFile tree(path);
            note = row.damage(tree, path);
        }
        RunResult r = runProgram({zorv(), dir});
        expectRefusedNaming(r, note, row.expr);
        EXPECT_EQ(r.out.find(" # ZORV SIZE "), std::string::npos) << r.out;
    }
}

// brask refuses what the query program would refuse to read back.
TEST(DamagedTree, BuilderRefusesProbabilitiesOutsideZeroToOne) {
    for (float p : {-0.25f, 1.5f}) {
        SCOPED_TRACE(p);
        TempDir tmp;
        Template t{0, filled(0), filled(1), {{filled(0), 0.5f}, {filled(1), p}}};
        writeFile(tmp.file("c.txt"), centresFile({filled(0)}));
        writeFile(tmp.file("d.bin"), distFile({t}));
        mkdir(tmp.file("out").c_str(), 0755);
        RunResult r = runProgram({brask(), tmp.file("c.txt"), tmp.file("d.bin"), tmp.file("out")});
        std::ostringstream note;
        note << tmp.file("d.bin") << ": template 0, instance 1: probability " << p;
        expectRefusedNaming(r, note.str(),
                            "p >= 0 && p <= 1 && \"distribution file: a probability outside [0, 1]\"");
        EXPECT_FALSE(fileExists(tmp.file("out/global")));
    }
}

// Instance counts: 1, powers of two, and others whose 1/n is no float, up
// to one with thousands of instances (trees of four levels).
const int kCounts[] = {1, 2, 3, 7, 8, 10, 33, 64, 100, 999, 2500};

// A point with integer coordinates in [0, 100] that sum to 50 DIM: every
// object has one, so no object's box lies wholly below another's and
// x_zorv loads every object.
std::vector<float> onPlane(std::mt19937& rng) {
    std::uniform_int_distribution<int> coord(0, 100);
    for (;;) {
        std::vector<float> p(DIM);
        int sum = 0;
        for (int d = 0; d + 1 < DIM; ++d) sum += int(p[size_t(d)] = float(coord(rng)));
        int last = 50 * DIM - sum;
        if (last < 0 || last > 100) continue;
        p[DIM - 1] = float(last);
        return p;
    }
}

std::vector<float> randomPoint(std::mt19937& rng, float side) {
    std::uniform_real_distribution<float> u(0, side);
    std::vector<float> p(DIM);
    for (float& v : p) v = u(rng);
    return p;
}

// Every tree of the index is sound (tree_check.h: exact boxes, counts and
// float sums), and every object's box in global is its instances' union.
void expectSoundIndex(const std::string& dir, size_t objects) {
    std::unique_ptr<CRTree> global(new CRTree(const_cast<char*>((dir + "/global").c_str())));
    std::string fault;
    std::vector<CEntry*> boxes = entriesById(global.get(), &fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(boxes.size(), objects);
    for (size_t i = 0; i < objects; ++i) {
        std::unique_ptr<CRTree> tree(
            new CRTree(const_cast<char*>((dir + "/" + std::to_string(i)).c_str())));
        loadWholeTree(tree.get());
        EXPECT_EQ(checkTree(tree.get()), "") << "object " << i;
        CRectangle box;
        for (CEntry* e : collectEntries(tree->getRoot())) box.combine(e->m_mbr);
        for (int d = 0; d < DIM; ++d) {
            EXPECT_EQ(box.m_low[d], boxes[i]->m_mbr->m_low[d]) << "object " << i;
            EXPECT_EQ(box.m_high[d], boxes[i]->m_mbr->m_high[d]) << "object " << i;
        }
    }
}

TEST(DamagedTree, ValidRandomIndexesOfBothModesAreAccepted) {
    std::mt19937 rng(16);
    for (bool real : {false, true}) {
        SCOPED_TRACE(real ? "real-data mode" : "synthetic mode");
        TempDir tmp;
        mkdir(tmp.file("ix").c_str(), 0755);
        size_t objects = 0;
        RunResult built;
        if (real) {
            // brask-real weighs each instance 1/n.
            std::vector<std::vector<std::vector<float>>> data;
            for (int n : kCounts) {
                std::vector<std::vector<float>> ins = {onPlane(rng)};
                std::vector<float> shift = randomPoint(rng, 50);
                while (int(ins.size()) < n) ins.push_back(plus(randomPoint(rng, 100), shift));
                data.push_back(ins);
            }
            objects = data.size();
            writeFile(tmp.file("real.txt"), realFile(data));
            built = runProgram({braskReal(), tmp.file("real.txt"), tmp.file("ix")});
        } else {
            // Templates of 1/n weights and of random weights scaled to sum
            // to 1, each placed twice, its first offset 0 at centres on the
            // plane.
            std::vector<Template> ts;
            for (int n : kCounts)
                for (bool uniform : {true, false}) {
                    std::vector<double> w(size_t(n), 1.0);
                    if (!uniform)
                        for (double& v : w) v = std::uniform_real_distribution<double>(0.01, 1)(rng);
                    double total = 0;
                    for (double v : w) total += v;
                    Template t{int(ts.size()), filled(0), filled(100), {{filled(0), float(w[0] / total)}}};
                    for (int k = 1; k < n; ++k)
                        t.ins.push_back({randomPoint(rng, 100), float(w[size_t(k)] / total)});
                    ts.push_back(t);
                }
            std::vector<std::vector<float>> centres;
            for (size_t i = 0; i < 2 * ts.size(); ++i) centres.push_back(onPlane(rng));
            objects = centres.size();
            writeFile(tmp.file("c.txt"), centresFile(centres));
            writeFile(tmp.file("d.bin"), distFile(ts));
            built = runProgram({brask(), tmp.file("c.txt"), tmp.file("d.bin"), tmp.file("ix"), "0"});
        }
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult r = runProgram({zorv(), tmp.file("ix")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n" + std::to_string(objects) + " # active groups"), std::string::npos)
            << r.out;
        expectSoundIndex(tmp.file("ix"), objects);
    }
}

}  // namespace

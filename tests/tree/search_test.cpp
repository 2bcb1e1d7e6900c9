// Dominance searches, counting and listing walks, dump and the box checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>

#include "tree_check.h"
#include "tree_fixture.h"

namespace {

// Leaf entries hold the negated identifier, so the minus restores the inserted one. Sorting hides
// the order in which a walk reports entries, while duplicates stay, so an entry reported twice
// still shows as a difference.
std::vector<long> sortedIds(const std::vector<CEntry*>& entries) {
    std::vector<long> ids;
    for (CEntry* e : entries) ids.push_back(-e->m_id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A tree of grid points (many ties) and small boxes, and query points on
// the grid, at stored corners and anywhere.
struct RandomTree {
    TestTree t{0};
    std::vector<Point> queries;

    RandomTree() {
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> unit(0, 1);
        std::uniform_int_distribution<int> grid(0, 8);
        for (long id = 1; id <= 1500; ++id) {
            float low[DIM], high[DIM];
            for (int d = 0; d < DIM; ++d) {
                // Identifiers cycle through three shapes: 1 is a point on the grid, 2 a box whose
                // low corner is on the grid, 3 a box placed anywhere. Grid steps of 0.125 are
                // exact in float, so equal coordinates really tie.
                low[d] = id % 3 ? float(grid(rng)) * 0.125f : unit(rng);
                high[d] = id % 3 == 1 ? low[d] : low[d] + 0.1f * unit(rng);
            }
            t->insertData(id, low, high, 0);
        }
        std::vector<CEntry*> stored = collectEntries(t.root());
        for (int q = 0; q < 300; ++q) {
            Point p;
            for (int d = 0; d < DIM; ++d)
                p.v[d] = q % 3 == 0 ? float(grid(rng)) * 0.125f : unit(rng);
            // Queries 1, 4, 7 and so on are replaced by the exact high corner of a stored entry.
            // Random draws would hardly ever hit such a corner, and the dominance tie rules matter
            // just there.
            if (q % 3 == 1) {
                CEntry* e = stored[size_t(q) % stored.size()];
                std::copy(e->m_mbr->m_high, e->m_mbr->m_high + DIM, p.v);
            }
            queries.push_back(p);
        }
    }
};

// Compares every walk with a scan of the stored boxes, for each query.
void compareWithScan(CRTree* tree, const std::vector<CEntry*>& stored,
                     const std::vector<Point>& queries, bool checkDominance) {
    for (const Point& q : queries) {
        std::vector<CEntry*> parents, children;
        bool strict = false, weak = false;
        for (CEntry* e : stored) {
            // Code 1 means the first point lies at or below the second, ties within the tolerance
            // included. Code 3 means it lies above, ties excluded. Strict and weak apply the same
            // two codes to the high corner, with the arguments swapped for strict.
            int low = CRectangle::relativePos(e->m_mbr->m_low, q.v);
            if (low == 1) parents.push_back(e);
            if (low == 3) children.push_back(e);
            strict = strict || CRectangle::relativePos(q.v, e->m_mbr->m_high) == 3;
            weak = weak || CRectangle::relativePos(e->m_mbr->m_high, q.v) == 1;
        }
        std::vector<CEntry*> out;
        tree->getParent(q.v, out);
        ASSERT_EQ(sortedIds(out), sortedIds(parents));
        long total = long(parents.size());
        // With LONG_MAX the limit cannot cut the walk short, so the count has to be exact.
        ASSERT_EQ(tree->getParentCnt(q.v, LONG_MAX), total);
        // A limited count may stop early but must reach the limit, and it may overshoot up to the
        // true total. With 7 parents the limit is 3 and answers from 3 to 7 pass; with none, both
        // bounds force 0.
        long limit = total / 2, limited = tree->getParentCnt(q.v, limit);
        EXPECT_GE(limited, std::min(limit, total));
        EXPECT_LE(limited, total);
        out.push_back(NULL);  // getChildren empties its output first
        EXPECT_EQ(tree->getChildren(q.v, out), 0);
        ASSERT_EQ(sortedIds(out), sortedIds(children));
        ASSERT_EQ(tree->getChildrenCnt(q.v), long(children.size()));
        EXPECT_EQ(tree->getChildrenCnt(q.v, 5), 0);
        if (checkDominance) {
            Point p = q;
            bool answer = tree->isDominate(p.v);
            // A stored box strictly below is always found; nothing at or
            // below within the tolerance means no. Between the two, the
            // node and entry tie rules differ.
            if (strict) {
                EXPECT_TRUE(answer);
            }
            if (!weak) {
                EXPECT_FALSE(answer);
            }
        }
    }
}

}  // namespace

TEST(Searches, AgreeWithScanInMemoryAndOnDisk) {
    RandomTree r;
    // These entries belong to the in-memory tree, which lives as long as r. They also serve as the
    // scan for the reopened tree below, where entries are matched by identifier and not by
    // address.
    std::vector<CEntry*> stored = collectEntries(r.t.root());
    {
        SCOPED_TRACE("in memory");
        compareWithScan(r.t.tree.get(), stored, r.queries, true);
    }

    std::unique_ptr<CRTree> opened = r.t.reopen();
    CNode* root = opened->getRoot();
    // With a leaf as root there would be no unloaded nodes, and the next check would prove
    // nothing.
    ASSERT_GE(root->m_level, 1);
    // Nothing below the root is loaded: only the root's box and its
    // children's boxes (code 1) can answer.
    for (Point q : r.queries) {
        // Code 1 for the root's box settles the answer as yes. Codes 2 and 3 leave it open, so the
        // boxes of the children are tried; other codes mean no.
        int code = CRectangle::relativePos(root->m_mbr, q.v);
        bool expected = code == 1;
        if (code == 2 || code == 3)
            for (long i = 0; i < root->m_numEntries; ++i)
                expected = expected ||
                           CRectangle::relativePos(root->getEntry(i)->m_mbr, q.v) == 1;
        EXPECT_EQ(opened->isDominate(q.v), expected);
    }
    // The walks load what they enter.
    opened->m_file->open(false);
    {
        SCOPED_TRACE("loaded on demand");
        for (const Point& q : r.queries) {
            std::vector<CEntry*> out;
            opened->getParent(q.v, out);
            std::vector<CEntry*> scan;
            for (CEntry* e : stored)
                if (CRectangle::relativePos(e->m_mbr->m_low, q.v) == 1) scan.push_back(e);
            ASSERT_EQ(sortedIds(out), sortedIds(scan));
        }
    }
    // loadChildren writes into an array that must already have room, so it is sized by the root's
    // count of data entries. The file has to stay open until the call returns.
    std::vector<CEntry*> all(size_t(root->m_num));
    opened->loadChildren(root, all.data());
    opened->m_file->close();
    SCOPED_TRACE("reopened, loaded");
    EXPECT_EQ(checkTree(opened.get()), "");
    compareWithScan(opened.get(), all, r.queries, true);
}

// The rule depends on where the answer is found: a node's box may tie with the point, a stored
// entry's box may not. The steps below move the same query from one case to the other.
TEST(Searches, DominanceTieRules) {
    TestTree t(0);
    Point b = diag(2);
    EXPECT_FALSE(t->isDominate(b.v)) << "empty tree";
    t->insertData(1, diag(1).v, diag(2).v, 0);
    EXPECT_TRUE(t->isDominate(b.v)) << "the root's box lies at or below";
    // The second box stretches the root's box to 1..4, so it no longer answers for the point at 2.
    // The search must go down to entry 1, whose high corner merely ties.
    t->insertData(2, diag(3).v, diag(4).v, 0);
    EXPECT_FALSE(t->isDominate(b.v)) << "a stored box needs to lie strictly below";
    Point above = b;
    // One coordinate a few float steps above 2 is enough to turn the tie into a strict case.
    above.v[0] = 2.000001f;
    EXPECT_TRUE(t->isDominate(above.v));
    EXPECT_FALSE(t->isDominate(diag(0).v)) << "the point dominates everything";
    EXPECT_TRUE(t->isDominate(diag(5).v));
}

TEST(Searches, ParentsIncludeTiesChildrenExcludeThem) {
    TestTree t(0);
    std::vector<CEntry*> out;
    t->getParent(diag(1).v, out);
    EXPECT_TRUE(out.empty());

    Point p = diag(0);
    t->insertData(1, p.v, 0);
    // An offset of 1e-7 is within the tolerance, so entry 2 counts as a tie and is a parent. The
    // offset of 1e-3 is beyond it, which makes entry 3 a child.
    t->insertData(2, onAxis(0, 1e-7f).v, 0);
    t->insertData(3, onAxis(0, 1e-3f).v, 0);
    t->getParent(p.v, out);
    EXPECT_EQ(sortedIds(out), (std::vector<long>{1, 2}));
    t->getParent(p.v, out);
    EXPECT_EQ(sortedIds(out), (std::vector<long>{1, 1, 2, 2})) << "out is not emptied";
    t->getChildren(p.v, out);
    EXPECT_EQ(sortedIds(out), (std::vector<long>{3}));
    EXPECT_EQ(t->getChildrenCnt(p.v), 1);
    EXPECT_EQ(t->getParentCnt(p.v, 1), 1) << "the rest of the leaf is skipped";
    EXPECT_EQ(t->getParentCnt(p.v, 0), 0);
}

namespace {

// The drawing written recursively, last child first.
void drawReference(std::ostream& os, CNode* n, long depth) {
    // The root has no marker, depth 1 has the marker without indent, and depth 2 has four spaces
    // before it. Entries of a leaf are indented by its full depth, one step further than the leaf
    // itself.
    std::string indent;
    for (long i = 1; i < depth; ++i) indent += "    ";
    // Node identifiers are printed negated like those of entries: a node in block 3 shows as -3,
    // and one that was not saved shows as 0.
    os << indent << (depth > 0 ? "|== " : "") << -n->m_id << " " << n->m_level << " ";
    n->m_mbr->dump(os);
    os << " " << n->m_num << " " << double(n->m_p) << "\n";
    if (n->isLeaf()) {
        for (long i = 0; i < n->m_numEntries; ++i) {
            CEntry* e = n->getEntry(i);
            for (long k = 0; k < depth; ++k) os << "    ";
            os << "|-- " << -e->m_id << " ";
            e->m_mbr->dump(os);
            os << " " << e->m_num << " " << double(e->m_p) << "\n";
        }
        return;
    }
    // Child nodes run from last to first, while the entries of a leaf above run from first to
    // last.
    for (long i = n->m_numEntries - 1; i >= 0; --i)
        drawReference(os, static_cast<CNode*>(n->getEntry(i)), depth + 1);
}

std::string drawn(CRTree* tree) {
    std::ostringstream os;
    tree->dump(os, tree->getRoot());
    return os.str();
}

// Nothing here loads nodes, so for a reopened tree it has to run after drawn, whose dump brings
// them into memory.
std::string reference(CRTree* tree) {
    std::ostringstream os;
    drawReference(os, tree->getRoot(), 0);
    return os.str();
}

}  // namespace

TEST(Dump, DrawsTheTree) {
    TestTree one(0);
    one->insertData(1, diag(1).v, 0.25f);
    one->insertData(2, diag(2).v, 0.5f);
    std::vector<std::string> lines = splitLines(drawn(one.tree.get()));
    ASSERT_EQ(lines.size(), 3u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("0 0 [", 0), 0u) << lines[0];
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(endsWith(lines[0], "] 2 0.75")) << lines[0];
    EXPECT_EQ(lines[1].rfind("|-- 1 [", 0), 0u) << lines[1];
    EXPECT_TRUE(endsWith(lines[2], "] 1 0.5")) << lines[2];
    EXPECT_EQ(drawn(one.tree.get()), reference(one.tree.get()));

    // Height 3 in memory: nodes carry no block number.
    TestTree three(0);
    for (long id = 1; id <= 120; ++id) three->insertData(id, diag(float(id)).v, 0);
    // The expected texts below need this height: leaves at depth 2 get four spaces, their entries
    // eight.
    ASSERT_EQ(three.root()->m_level, 2);
    std::string text = drawn(three.tree.get());
    EXPECT_EQ(text, reference(three.tree.get()));
    EXPECT_NE(text.find("\n    |== 0 0 ["), std::string::npos);
    EXPECT_NE(text.find("\n        |-- "), std::string::npos);

    // Saved and reopened: dump loads the nodes and shows their blocks.
    TestTree two(0);
    for (long id = 1; id <= 9; ++id) two->insertData(id, diag(float(id)).v, 0.1f);
    std::unique_ptr<CRTree> opened = two.reopen();
    opened->m_file->open(false);
    text = drawn(opened.get());
    opened->m_file->close();
    lines = splitLines(text);
    // Nine entries split the root leaf once: one root, two leaves and nine entries make 12 lines.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1].rfind("|== -3 0 [", 0), 0u) << lines[1];
    EXPECT_EQ(text, reference(opened.get()));
}

TEST(BoxChecks, MessagesNameTheBound) {
    std::unique_ptr<CRectangle> outer(cube(1, 3)), low(cube(0.5f, 2)), high(cube(1, 3.5f));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(checkMBR(outer.get(), outer.get()));
    EXPECT_FALSE(checkMBR(low.get(), outer.get()));
    EXPECT_FALSE(checkMBR(high.get(), outer.get()));
    // The equal box prints nothing. The other two break their bound in every dimension yet print
    // one line, so the check stops at the first bad bound.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LOW : 0.5 : 1\nHIGH : 3.5 : 3\n");

    TestTree empty(0);
    EXPECT_TRUE(Verify(empty.root()));
}

TEST(BoxChecks, VerifyFindsBadBoxesAndLoads) {
    TestTree t(0);
    for (long id = 1; id <= 20; ++id) t->insertData(id, diag(float(id)).v, 0);
    std::unique_ptr<CRTree> opened = t.reopen();
    opened->m_file->open(false);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(opened->verifyMBR());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    opened->m_file->close();
    EXPECT_EQ(checkTree(opened.get()), "") << "Verify loads every node";

    CNode* root = t.root();
    CNode* leaf = static_cast<CNode*>(root->getEntry(0));
    ASSERT_TRUE(leaf->isLeaf());
    float* entryHigh = leaf->getEntry(0)->m_mbr->m_high;
    float saved = entryHigh[0];
    // The entry now sticks out of its leaf's box, so the bound is reported first and then the leaf
    // level.
    entryHigh[0] = 100;
    std::ostringstream expected;
    expected << "HIGH : 100 : " << double(leaf->m_mbr->m_high[0]) << "\nError MBR (Leaf )\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t->verifyMBR());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected.str());
    // Restoring the entry keeps the next failure apart from this one.
    entryHigh[0] = saved;

    // Lowering the leaf's own box keeps its entries inside, so the fault appears between leaf and
    // root. Using the last dimension shows that the check gets that far.
    leaf->m_mbr->m_low[DIM - 1] = -1;
    expected.str("");
    expected << "LOW : -1 : " << double(root->m_mbr->m_low[DIM - 1]) << "\nError MBR (Index)\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(t->verifyMBR());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected.str());
}

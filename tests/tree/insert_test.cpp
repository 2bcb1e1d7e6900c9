// R*-tree insertion: the small cases that pin the rules, and the tree's
// invariants after many random insertions, before and after a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tree_check.h"
#include "tree_fixture.h"

namespace {

bool sameBox(const CRectangle* a, const CRectangle* b) {
    for (int i = 0; i < DIM; ++i)
        if (a->m_low[i] != b->m_low[i] || a->m_high[i] != b->m_high[i]) return false;
    return true;
}

// A point whose coordinates alternate a and b, starting with a.
Point alternating(float a, float b) {
    Point p;
    for (int i = 0; i < DIM; ++i) p.v[i] = i % 2 ? b : a;
    return p;
}

}  // namespace

TEST(Insertion, FirstEntryIntoEmptyRoot) {
    TestTree t(0);
    Point low = diag(1), high = diag(2);
    t->insertData(5, low.v, high.v, 0.25f);
    CNode* root = t.root();
    ASSERT_EQ(root->m_numEntries, 1);
    EXPECT_EQ(root->getEntry(0)->m_id, -5);
    EXPECT_EQ(root->getEntry(0)->m_num, 1);
    EXPECT_EQ(root->getEntry(0)->m_p, 0.25f);
    CRectangle expected(low.v, high.v);
    EXPECT_TRUE(sameBox(root->m_mbr, &expected));
    EXPECT_EQ(root->m_num, 1);
    EXPECT_EQ(root->m_p, 0.25f);

    Point p = onAxis(0, 3);
    t->insertData(6, p.v, 0.5f);
    CRectangle point(p.v);
    EXPECT_TRUE(sameBox(root->getEntry(1)->m_mbr, &point));
    EXPECT_EQ(checkTree(t.tree.get()), "");
}

// A full root splits at once: no reinsertion at the root.
TEST(Insertion, NinthEntrySplitsRootLeaf) {
    TestTree t(0);
    CNode* oldRoot = t.root();
    for (int i = 1; i <= 8; ++i) t->insertData(i, diag(float(i)).v, 0.125f);
    ASSERT_EQ(t.root(), oldRoot);
    EXPECT_EQ(oldRoot->m_numEntries, 8);
    t->insertData(9, diag(9).v, 0.125f);
    CNode* root = t.root();
    ASSERT_NE(root, oldRoot);
    EXPECT_EQ(root->m_level, 1);
    ASSERT_EQ(root->m_numEntries, 2);
    EXPECT_EQ(root->getEntry(0), oldRoot);
    EXPECT_EQ(root->m_num, 9);
    EXPECT_EQ(checkTree(t.tree.get()), "");
}

// Under a level-1 root the first leaf overflow keeps 6 entries and sends 3
// back through the root, farthest from the leaf's old centre first. Here
// all three lie inside the second leaf, so they land there in that order.
TEST(Insertion, FirstOverflowReinsertsFarthestThree) {
    TestTree t(0);
    // Old centre 4: distances N 16, B0 12.25, B7 9, then 2, 2.5, 5.2, ...
    CLeafNode* near = leafOf(t.tree.get(), 1,
                             {cube(0, 1), pointBox(diag(2)), pointBox(diag(2.5f)),
                              pointBox(diag(3)), pointBox(diag(3.5f)), pointBox(diag(4)),
                              pointBox(diag(5.2f)), cube(6, 8)});
    CLeafNode* wide = leafOf(t.tree.get(), 9, {pointBox(diag(-100)), pointBox(diag(100))});
    CIndexNode* root = new CIndexNode(1, t.tree.get());
    root->insertEntry(near);
    root->insertEntry(wide);
    t.setRoot(root);

    // Inside both leaves; the smaller one takes it first.
    t->insertData(11, alternating(8, 0).v, 0);

    EXPECT_EQ(t.root(), root);
    ASSERT_EQ(root->m_numEntries, 2);
    EXPECT_EQ(idsOf(near), (std::vector<long>{2, 3, 7, 4, 5, 6}));
    EXPECT_EQ(idsOf(wide), (std::vector<long>{9, 10, 11, 1, 8}));
    EXPECT_EQ(root->m_num, 11);
    EXPECT_EQ(checkTree(t.tree.get()), "");
}

// The three reinserted entries all return to the same leaf, which then
// overflows a second time in the same insertion and splits.
TEST(Insertion, SecondOverflowInOneInsertionSplits) {
    TestTree t(0);
    CLeafNode* near = leafOf(t.tree.get(), 1,
                             {pointBox(diag(0)), pointBox(diag(1)), pointBox(diag(2)),
                              pointBox(diag(3)), pointBox(diag(4)), pointBox(diag(5)),
                              pointBox(diag(6)), cube(6.5f, 7.5f)});
    CLeafNode* far = leafOf(t.tree.get(), 9, {pointBox(diag(20))});
    CIndexNode* root = new CIndexNode(1, t.tree.get());
    root->insertEntry(near);
    root->insertEntry(far);
    t.setRoot(root);

    t->insertData(10, diag(8).v, 0);

    EXPECT_EQ(t.root(), root);
    ASSERT_EQ(root->m_numEntries, 3);
    EXPECT_EQ(root->getEntry(0), near);
    EXPECT_EQ(root->getEntry(1), far);
    EXPECT_EQ(idsOf(far), (std::vector<long>{9}));
    std::vector<long> ids = idsOf(near), other = idsOf(static_cast<CNode*>(root->getEntry(2)));
    ids.insert(ids.end(), other.begin(), other.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(root->m_num, 10);
    EXPECT_EQ(checkTree(t.tree.get()), "");
}

// Above the leaves: a box inside children goes to the smallest of them;
// otherwise overlap decides, costed for at most 32 children (the least
// enlarged) when there are more.
TEST(Insertion, LeastOverlapChoice) {
    TestTree t(0, 42);
    auto box = [](float x0, float x1, float y1) {
        Point lo = diag(0), hi = diag(1);
        lo.v[0] = x0;
        hi.v[0] = x1;
        hi.v[1] = y1;
        return new CRectangle(lo.v, hi.v);
    };
    {
        CIndexNode node(1, t.tree.get());
        node.insertEntry(leafOf(t.tree.get(), 1, {cube(0, 10)}));
        node.insertEntry(leafOf(t.tree.get(), 2, {cube(1, 5.5f)}));
        node.insertEntry(leafOf(t.tree.get(), 3, {cube(2, 6)}));
        node.insertEntry(leafOf(t.tree.get(), 4, {cube(20, 30)}));
        std::unique_ptr<CRectangle> inside(cube(3, 4));
        EXPECT_EQ(node.findLeastOverlap(inside.get()), node.getEntry(2));
        std::unique_ptr<CRectangle> onlyFirst(cube(8, 9));
        EXPECT_EQ(node.findLeastOverlap(onlyFirst.get()), node.getEntry(0));
    }
    // Enlarging a cheap child to take X overlaps the costly one by 0.5;
    // the costly child's enlargement (5) ranks it last.
    std::unique_ptr<CRectangle> x(box(10, 11, 1));
    for (long children : {32L, 40L}) {
        SCOPED_TRACE(children);
        CIndexNode node(1, t.tree.get());
        const long costly = 5;
        for (long i = 0; i < children; ++i)
            node.insertEntry(leafOf(t.tree.get(), i + 1,
                                    {i == costly ? box(10.5f, 20, 10) : box(0, 10, 1)}));
        CNode* chosen = node.findLeastOverlap(x.get());
        if (children == 32)
            EXPECT_EQ(chosen, node.getEntry(costly)) << "all children costed";
        else
            EXPECT_NE(chosen, node.getEntry(costly)) << "only 32 costed";
    }
}

TEST(Insertion, LeastEnlargementTies) {
    TestTree t(0);
    CIndexNode node(2, t.tree.get());
    auto child = [&](CRectangle* box) {
        CIndexNode* c = new CIndexNode(1, t.tree.get());
        c->m_mbr->clone(box);
        delete box;
        return c;
    };
    node.insertEntry(child(cube(0, 4)));
    node.insertEntry(child(cube(1, 3)));  // inside both: smaller area
    node.insertEntry(child(cube(1, 3)));  // full tie: the first stays
    std::unique_ptr<CRectangle> b(cube(2, 2.5f));
    EXPECT_EQ(node.findLeastEnlargement(b.get()), node.getEntry(1));
    std::unique_ptr<CRectangle> right(cube(4.1f, 4.2f));
    EXPECT_EQ(node.findLeastEnlargement(right.get()), node.getEntry(0));
}

// Data sets for the invariants: uniform points, points on a coarse grid
// (many equal coordinates) each inserted twice, and small boxes of weight 0.
enum class Data { Uniform, GridDuplicates, Boxes };

struct InvariantCase {
    long pageSize;
    Data data;
};

class InsertionInvariants : public ::testing::TestWithParam<InvariantCase> {};

TEST_P(InsertionInvariants, HoldAfterManyInsertionsAndReopen) {
    const InvariantCase c = GetParam();
    const long n = 3000;
    std::mt19937 rng(12345u + unsigned(c.pageSize) + unsigned(c.data) * 7u);
    std::uniform_real_distribution<float> unit(0, 1);
    std::uniform_int_distribution<int> grid(0, 4);

    TestTree t(c.pageSize);
    std::map<long, std::vector<float>> inserted;  // id -> low, high, weight
    for (long id = 1; id <= n; ++id) {
        float low[DIM], high[DIM];
        if (c.data == Data::GridDuplicates && id % 2 == 0) {
            const std::vector<float>& prev = inserted[id - 1];
            std::copy(prev.begin(), prev.begin() + DIM, low);
        } else {
            for (int d = 0; d < DIM; ++d)
                low[d] = c.data == Data::GridDuplicates ? float(grid(rng)) * 0.25f : unit(rng);
        }
        for (int d = 0; d < DIM; ++d)
            high[d] = c.data == Data::Boxes ? low[d] + 0.05f * unit(rng) : low[d];
        float weight = c.data == Data::Boxes ? 0 : 1.0f / float(n);
        std::vector<float>& rec = inserted[id];
        rec.assign(low, low + DIM);
        rec.insert(rec.end(), high, high + DIM);
        rec.push_back(weight);
        if (c.data == Data::Boxes)
            t->insertData(id, low, high, weight);
        else
            t->insertData(id, low, weight);
    }

    auto checkAll = [&](CRTree* tree) {
        EXPECT_EQ(checkTree(tree), "");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(tree->verifyMBR());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(tree->getRoot()->m_num, n);
        if (c.data == Data::Boxes) EXPECT_EQ(tree->getRoot()->m_p, 0);
        else EXPECT_NEAR(tree->getRoot()->m_p, 1.0, 1e-3);
        std::vector<CEntry*> entries = collectEntries(tree->getRoot());
        ASSERT_EQ(long(entries.size()), n);
        std::map<long, int> seen;
        for (CEntry* e : entries) {
            long id = -e->m_id;
            ASSERT_EQ(++seen[id], 1) << "identifier " << id << " appears twice";
            ASSERT_TRUE(inserted.count(id)) << "unknown identifier " << id;
            const std::vector<float>& rec = inserted[id];
            CRectangle expected(&rec[0], &rec[DIM]);
            EXPECT_TRUE(sameBox(e->m_mbr, &expected)) << "identifier " << id;
            EXPECT_EQ(e->m_p, rec[2 * DIM]) << "identifier " << id;
        }
    };
    {
        SCOPED_TRACE("in memory");
        checkAll(t.tree.get());
    }
    long height = t.root()->m_level;
    EXPECT_GE(height, 1);

    std::unique_ptr<CRTree> opened = t.reopen();
    EXPECT_EQ(opened->m_nodeCapacity, t->m_nodeCapacity);
    EXPECT_EQ(opened->getRoot()->m_level, height);
    loadWholeTree(opened.get());
    SCOPED_TRACE("reopened");
    checkAll(opened.get());
}

std::string caseName(const ::testing::TestParamInfo<InvariantCase>& info) {
    static const char* const data[] = {"Uniform", "GridDuplicates", "Boxes"};
    return "Page" + std::to_string(info.param.pageSize) + data[int(info.param.data)];
}

// Page size 0 gives M = 8; 348 + 336 DIM bytes give M = 42 at every DIM;
// 2048 gives 84, 63, 50 and 42 for DIM 2 to 5.
INSTANTIATE_TEST_SUITE_P(
    Capacities, InsertionInvariants,
    ::testing::Values(InvariantCase{0, Data::Uniform}, InvariantCase{0, Data::GridDuplicates},
                      InvariantCase{0, Data::Boxes}, InvariantCase{348 + 336 * DIM, Data::Uniform},
                      InvariantCase{348 + 336 * DIM, Data::GridDuplicates},
                      InvariantCase{348 + 336 * DIM, Data::Boxes},
                      InvariantCase{2048, Data::Uniform}, InvariantCase{2048, Data::GridDuplicates}),
    caseName);

TEST(Insertion, CapacityOf42PageSize) {
    TestTree t(348 + 336 * DIM);
    EXPECT_EQ(t->m_nodeCapacity, 42);
}

TEST(Insertion, NonPositiveIdentifierIsRefused) {
    TestTree t(0);
    EXPECT_EXIT(t->insertData(0, diag(1).v, 0), ::testing::ExitedWithCode(3),
                "Assertion `id > 0");
}

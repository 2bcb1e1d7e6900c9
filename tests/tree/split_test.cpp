// Overflow decisions of a full node: reinsertion choice and split.
#include <gtest/gtest.h>

#include <algorithm>

#include "tree_check.h"
#include "tree_fixture.h"

namespace {

// A leaf of M point entries spread along the diagonal (ids 1..M).
CLeafNode* spreadLeaf(CRTree* tree) {
    std::vector<CRectangle*> boxes;
    for (long i = 0; i < tree->m_nodeCapacity; ++i) boxes.push_back(pointBox(diag(float(i))));
    return leafOf(tree, 1, boxes);
}

// Splits `node` with `added` and checks both halves; returns the sibling,
// which the caller deletes.
CNode* splitChecked(CNode* node, CEntry* added) {
    long level = node->m_level, total = node->m_num + 1;
    CNode* sibling = node->split(added);
    long M = node->m_rtree->m_nodeCapacity;
    EXPECT_EQ(checkSubtree(node, M), "");
    EXPECT_EQ(checkSubtree(sibling, M), "");
    EXPECT_EQ(sibling->m_level, level);
    EXPECT_EQ(sibling->m_rtree, node->m_rtree);
    EXPECT_EQ(sibling->m_id, 0);
    EXPECT_EQ(node->m_num + sibling->m_num, total);
    return sibling;
}

}  // namespace

// m = (M + 1) x 0.4f truncated, p = ceil((M + 1) x 0.3f): M + 1 equal points
// tie everywhere, so axis 0, the high sort and the first distribution (k = m)
// win.
TEST(SplitAndReinsert, GroupSizesFollowCapacity) {
    struct Case {
        long M, m, p;
    } cases[] = {{8, 3, 3}, {9, 4, 4}, {42, 17, 13}, {85, 34, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.M);
        TestTree t(0, c.M);

        CLeafNode* spread = spreadLeaf(t.tree.get());
        std::vector<long> reinsert, keep;
        CRectangle far(diag(1000).v);
        spread->chooseReinsertNode(&far, reinsert, keep);
        EXPECT_EQ(long(reinsert.size()), c.p);
        EXPECT_EQ(long(keep.size()), c.M + 1 - c.p);
        std::vector<long> all(reinsert);
        all.insert(all.end(), keep.begin(), keep.end());
        std::sort(all.begin(), all.end());
        for (long i = 0; i <= c.M; ++i) EXPECT_EQ(all[size_t(i)], i);
        EXPECT_EQ(spread->m_numEntries, c.M) << "the choice changes nothing";
        delete spread;

        std::vector<CRectangle*> same;
        for (long i = 0; i < c.M; ++i) same.push_back(pointBox(diag(0.5f)));
        CLeafNode* node = leafOf(t.tree.get(), 1, same);
        CNode::CSplitEntry::m_sortDim = DIM - 1;
        CNode* sibling = splitChecked(node, dataEntry(c.M + 1, pointBox(diag(0.5f)), 0.25f));
        EXPECT_EQ(node->m_numEntries, c.m);
        EXPECT_EQ(sibling->m_numEntries, c.M + 1 - c.m);
        EXPECT_EQ(CNode::CSplitEntry::m_sortDim, 0);
        EXPECT_TRUE(sibling->isLeaf());
        delete sibling;
        delete node;
    }
}

// Distances are measured from the centre of the node's box before the new
// entry joins it; both lists run farthest first.
TEST(SplitAndReinsert, ReinsertionFarthestFromOldCentreFirst) {
    TestTree t(0);
    // Along axis 0 (0 elsewhere); the node's box is [0, 1], centre 0.5.
    std::vector<CRectangle*> boxes = {
        pointBox(onAxis(0, 0.0f)),                                    // 0: .25
        new CRectangle(onAxis(0, 0.9f).v, onAxis(0, 1.0f).v),         // 1: .2025
        pointBox(onAxis(0, 0.45f)), pointBox(onAxis(0, 0.58f)),       // 2, 3
        pointBox(onAxis(0, 0.38f)), pointBox(onAxis(0, 0.65f)),       // 4, 5
        pointBox(onAxis(0, 0.3f)),  pointBox(onAxis(0, 0.72f)),       // 6, 7
    };
    CLeafNode* node = leafOf(t.tree.get(), 1, boxes);
    // Far outside: measured from the merged centre, 6 would come third.
    CRectangle added(onAxis(0, 100).v);
    std::vector<long> reinsert, keep;
    node->chooseReinsertNode(&added, reinsert, keep);
    EXPECT_EQ(reinsert, (std::vector<long>{8, 0, 1}));
    EXPECT_EQ(keep, (std::vector<long>{7, 6, 5, 4, 3, 2}));
    delete node;
}

// With m = 1 the last distribution puts everything into the first group;
// when it wins, the node splits in the middle instead.
TEST(SplitAndReinsert, AllInFirstGroupSplitsInTheMiddle) {
    TestTree t(0, 3);
    // Every proper split of four equal boxes overlaps by the whole box.
    CLeafNode* node = leafOf(t.tree.get(), 1, {cube(0, 1), cube(0, 1), cube(0, 1)});
    CNode* sibling = splitChecked(node, dataEntry(4, cube(0, 1)));
    EXPECT_EQ(node->m_numEntries, 2);
    EXPECT_EQ(sibling->m_numEntries, 2);
    delete sibling;
    delete node;
}

TEST(SplitAndReinsert, LastDistributionLeavesTwo) {
    TestTree t(0);
    std::vector<CRectangle*> boxes;
    for (int i = 0; i < 7; ++i) boxes.push_back(cube(0, 1));
    boxes.push_back(cube(10, 11));
    CLeafNode* node = leafOf(t.tree.get(), 1, boxes);
    CNode* sibling = splitChecked(node, dataEntry(9, cube(12, 13)));
    ASSERT_EQ(node->m_numEntries, 7);
    EXPECT_EQ(node->m_mbr->getHigh(0), 1);
    std::vector<long> ids = idsOf(sibling);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<long>{8, 9}));
    delete sibling;
    delete node;
}

// Points that differ only on the last axis, in shuffled order: only a sort
// on that axis gives contiguous groups, and the split remembers the axis.
TEST(SplitAndReinsert, SplitAxisIsRemembered) {
    TestTree t(0);
    std::vector<CRectangle*> boxes;
    for (int i = 0; i < 8; ++i) boxes.push_back(pointBox(onAxis(DIM - 1, float((i * 5) % 9))));
    CLeafNode* node = leafOf(t.tree.get(), 1, boxes);
    CNode* sibling = splitChecked(node, dataEntry(9, pointBox(onAxis(DIM - 1, float((8 * 5) % 9)))));
    EXPECT_EQ(CNode::CSplitEntry::m_sortDim, DIM - 1);
    // The two groups are intervals of the last axis.
    EXPECT_TRUE(node->m_mbr->getHigh(DIM - 1) < sibling->m_mbr->getLow(DIM - 1) ||
                sibling->m_mbr->getHigh(DIM - 1) < node->m_mbr->getLow(DIM - 1));
    delete sibling;
    delete node;
}

TEST(SplitAndReinsert, IndexNodeSplitsIntoIndexNode) {
    TestTree t(0);
    CIndexNode* node = new CIndexNode(1, t.tree.get());
    for (int i = 0; i < 9; ++i) {
        CLeafNode* leaf = leafOf(t.tree.get(), 10 * i + 1, {cube(float(i), float(i) + 0.5f)});
        if (i < 8)
            node->insertEntry(leaf);
        else {
            CNode* sibling = splitChecked(node, leaf);
            EXPECT_EQ(dynamic_cast<CIndexNode*>(sibling) != NULL, true);
            EXPECT_EQ(node->m_numEntries + sibling->m_numEntries, 9);
            delete sibling;
        }
    }
    delete node;
}

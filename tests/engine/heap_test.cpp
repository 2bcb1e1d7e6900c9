#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "heap.h"

namespace {

// Pops everything, payloads in order.
std::vector<int*> drain(CHeap& heap) {
    std::vector<int*> out;
    while (heap.getHeapSize() != 0) {
        out.push_back(static_cast<int*>(heap.top()->getData()));
        heap.pop();
    }
    return out;
}

// The level-order chain runs from the sentinel to m_last, each node's
// parent and child links agree with it, and the count matches.
void expectChainConsistent(const CHeap& heap) {
    std::vector<CHeapNode*> chain;
    for (CHeapNode* n = heap.m_root->getNext(); n != nullptr; n = n->getNext())
        chain.push_back(n);
    ASSERT_EQ(static_cast<int>(chain.size()), heap.getHeapSize());
    if (chain.empty()) {
        EXPECT_EQ(heap.m_last, heap.m_root);
        EXPECT_EQ(heap.top(), nullptr);
        return;
    }
    EXPECT_EQ(heap.m_last, chain.back());
    EXPECT_EQ(heap.top(), chain[0]);
    EXPECT_EQ(chain[0]->getPrevious(), heap.m_root);
    for (size_t i = 0; i < chain.size(); i++) {
        CHeapNode* n = chain[i];
        if (i > 0) {
            EXPECT_EQ(n->getPrevious(), chain[i - 1]);
        }
        size_t left = 2 * i + 1, right = 2 * i + 2;
        EXPECT_EQ(n->getLeftChild(), left < chain.size() ? chain[left] : nullptr);
        EXPECT_EQ(n->getRightChild(), right < chain.size() ? chain[right] : nullptr);
        if (i > 0) {
            CHeapNode* parent = chain[(i - 1) / 2];
            EXPECT_EQ(n->getParent(), parent);
            EXPECT_LE(static_cast<double>(parent->getKey()) - n->getKey(), 1e-8);
        }
    }
}

TEST(Heap, PopsSmallestFirst) {
    CHeap heap;
    int a = 3, b = 1, c = 2;
    heap.insertNode(3, &a);
    heap.insertNode(1, &b);
    heap.insertNode(2, &c);
    EXPECT_EQ(drain(heap), (std::vector<int*>{&b, &c, &a}));
}

TEST(Heap, EqualKeysComeOutInTheHeapsOwnOrder) {
    CHeap heap;
    int e1, e2, e3;
    heap.insertNode(5, &e1);
    heap.insertNode(5, &e2);
    heap.insertNode(5, &e3);
    // Removing e1 moves e3 (the last) into the top, where it stays.
    EXPECT_EQ(drain(heap), (std::vector<int*>{&e1, &e3, &e2}));
}

TEST(Heap, KeysWithinToleranceNeverSwap) {
    CHeap heap;
    int larger, smaller;
    heap.insertNode(0.01f, &larger);
    heap.insertNode(0.01f - 5e-9f, &smaller);
    ASSERT_NE(0.01f, 0.01f - 5e-9f);  // two distinct float keys
    EXPECT_EQ(heap.top()->getData(), &larger);
    // One just beyond the tolerance does move up.
    int smallest;
    heap.insertNode(0.01f - 2e-8f, &smallest);
    EXPECT_EQ(heap.top()->getData(), &smallest);
}

TEST(Heap, EmptiedHeapIsLikeNewAndTakesInsertionsAgain) {
    CHeap heap;
    int a, b;
    heap.insertNode(1, &a);
    EXPECT_EQ(heap.top()->getData(), &a);
    EXPECT_EQ(heap.m_last, heap.top());
    EXPECT_EQ(heap.getHeapSize(), 1);
    heap.pop();
    EXPECT_EQ(heap.top(), nullptr);
    EXPECT_EQ(heap.getHeapSize(), 0);
    EXPECT_EQ(heap.m_last, heap.m_root);
    EXPECT_EQ(heap.m_root->getLeftChild(), nullptr);
    EXPECT_EQ(heap.m_root->getNext(), nullptr);
    heap.insertNode(2, &b);
    heap.insertNode(1, &a);
    expectChainConsistent(heap);
    EXPECT_EQ(drain(heap), (std::vector<int*>{&a, &b}));
}

TEST(Heap, DeleteNodeOfLastAndOfInnerNodes) {
    CHeap heap;
    int v[7];
    float keys[7] = {1, 5, 2, 6, 7, 3, 4};
    for (int i = 0; i < 7; i++) heap.insertNode(keys[i], &v[i]);
    // Level order now: 1 5 2 6 7 3 4.
    CHeapNode* last = heap.m_last;
    ASSERT_EQ(last->getData(), &v[6]);
    heap.deleteNode(last);
    expectChainConsistent(heap);

    // Inner node 5 (the top's left child) replaced by the last (3), which
    // is smaller: sifted up, and stops below the top (1).
    CHeapNode* inner = heap.top()->getLeftChild();
    ASSERT_EQ(inner->getData(), &v[1]);
    heap.deleteNode(inner);
    expectChainConsistent(heap);

    // Replacement larger than the removed key sifts down.
    heap.deleteNode(heap.top());
    expectChainConsistent(heap);
    std::vector<int*> rest = drain(heap);
    EXPECT_EQ(rest, (std::vector<int*>{&v[2], &v[5], &v[3], &v[4]}));
}

TEST(Heap, DeleteNodeSiftsAReplacementUp) {
    CHeap heap;
    int v[6];
    float keys[6] = {1, 10, 2, 11, 12, 3};
    for (int i = 0; i < 6; i++) heap.insertNode(keys[i], &v[i]);
    // Level order 1 10 2 11 12 3; deleting 11 brings 3 below 10: up.
    CHeapNode* eleven = heap.top()->getLeftChild()->getLeftChild();
    ASSERT_EQ(eleven->getData(), &v[3]);
    heap.deleteNode(eleven);
    expectChainConsistent(heap);
    EXPECT_EQ(heap.top()->getLeftChild()->getData(), &v[5]);
    EXPECT_EQ(drain(heap), (std::vector<int*>{&v[0], &v[2], &v[5], &v[1], &v[4]}));
}

TEST(Heap, ManyRandomKeysKeepTheInvariantsAndComeOutSorted) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> key(0, 100);
    CHeap heap;
    std::vector<float> keys(500);
    for (float& k : keys) {
        k = key(rng);
        heap.insertNode(k, &k);
    }
    expectChainConsistent(heap);
    // Remove some inner nodes along the way.
    for (int i = 0; i < 50; i++) {
        CHeapNode* n = heap.top();
        for (int steps = static_cast<int>(rng() % 6); steps > 0 && n->getLeftChild(); steps--)
            n = (rng() & 1) && n->getRightChild() ? n->getRightChild() : n->getLeftChild();
        heap.deleteNode(n);
    }
    expectChainConsistent(heap);
    float previous = -1;
    while (heap.getHeapSize() != 0) {
        EXPECT_GE(heap.top()->getKey(), previous);
        previous = heap.top()->getKey();
        heap.pop();
    }
}

TEST(Heap, DestroyingAFullHeapLeavesPayloadsAlone) {
    std::vector<int> payloads(20, 42);
    {
        CHeap heap;
        for (int& p : payloads) heap.insertNode(1, &p);
    }  // the sanitizer build catches leaks and stray frees
    for (int p : payloads) EXPECT_EQ(p, 42);
}

}  // namespace

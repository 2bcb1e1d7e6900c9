// Binary min-heap of (float key, payload) for the best-first searches: a
// linked complete binary tree under a sentinel, its nodes also chained in
// level order so that the insertion point and the last node are found in
// constant time. Keys within 1e-8 of each other never change places.
#ifndef QUERY_HEAP_H
#define QUERY_HEAP_H

#include <ostream>

#include "heapnode.h"

class CHeap {
public:
    CHeapNode* m_root;  // the sentinel; its left child is the top
    CHeapNode* m_last;  // last node in level order; the sentinel when empty
    int m_heapSize;

    CHeap();
    ~CHeap();
    CHeap(const CHeap&) = delete;
    CHeap& operator=(const CHeap&) = delete;

    void insertNode(float key, void* data);
    // Null when empty. Read its payload before pop(): pop() moves another
    // element into this node.
    CHeapNode* top() const { return m_root->m_leftChild; }
    // The heap must not be empty.
    void pop() { deleteNode(top()); }
    void deleteNode(CHeapNode* n);
    void heapify(CHeapNode* n, bool up);
    int getHeapSize() const { return m_heapSize; }
    CHeapNode* getRoot() const { return m_root; }
    CHeapNode* getInsertPoint();
    bool isWrongPos(CHeapNode* a, CHeapNode* b);
    void clear();
    void dump(std::ostream& os, CHeapNode* n, bool flag) const;

private:
    // a's key exceeds b's by more than the tolerance.
    static bool exceeds(float a, float b);
};

#endif

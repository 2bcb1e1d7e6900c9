// One element of CHeap: a float key and an untyped payload, with the links
// of the heap's complete binary tree and of its level-order chain. Elements
// move by swapping key and payload; the links of a node never change in a
// sift.
#ifndef QUERY_HEAPNODE_H
#define QUERY_HEAPNODE_H

#include <ostream>

class CHeapNode {
public:
    float m_key;
    void* m_data;  // not owned
    CHeapNode* m_parent;
    CHeapNode* m_leftChild;
    CHeapNode* m_rightChild;
    CHeapNode* m_previous;
    CHeapNode* m_next;

    CHeapNode();
    CHeapNode(float key, void* data);
    ~CHeapNode();
    CHeapNode(const CHeapNode&) = delete;
    CHeapNode& operator=(const CHeapNode&) = delete;

    float getKey() const { return m_key; }
    void* getData() { return m_data; }
    CHeapNode* getParent() const { return m_parent; }
    CHeapNode* getLeftChild() const { return m_leftChild; }
    CHeapNode* getRightChild() const { return m_rightChild; }
    CHeapNode* getPrevious() const { return m_previous; }
    CHeapNode* getNext() const { return m_next; }
    void setParent(CHeapNode* n) { m_parent = n; }
    void setLeftChild(CHeapNode* n) { m_leftChild = n; }
    void setRightChild(CHeapNode* n) { m_rightChild = n; }
    void setPrevious(CHeapNode* n) { m_previous = n; }
    void setNext(CHeapNode* n) { m_next = n; }

    // The top is the sentinel's left child, so it counts as a left child.
    bool isLeftChild() const;
    void swapData(CHeapNode* other);
    // Sideways drawing of the subtree, right subtree first; the payload is
    // read as an R-tree entry.
    void dump(std::ostream& os, long depth, bool flag) const;
};

#endif

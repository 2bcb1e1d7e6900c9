/*
 * Insertion hangs a new node at the first free place in level order and sifts its element up;
 * deletion moves the last element into the gap, drops the last node and sifts up or down. Elements
 * travel by swaps, so the tree and the chain change shape only at the end marked by m_last.
 * Payloads are not freed here.
 */
#include "heap.h"

namespace {
const double kKeyTolerance = 1e-8;
}

bool CHeap::exceeds(float a, float b) {
    return static_cast<double>(a) - static_cast<double>(b) > kKeyTolerance;
}

CHeap::CHeap() : m_root(new CHeapNode()), m_last(nullptr), m_heapSize(0) {
    // Being its own parent lets the sentinel pass getInsertPoint's first test when the heap is
    // empty.
    m_root->setParent(m_root);
    m_last = m_root;
}

CHeap::~CHeap() {
    CHeapNode* n = m_last;
    while (n != nullptr) {
        CHeapNode* previous = n->getPrevious();
        delete n;
        n = previous;
    }
}

// A last node on the left leaves its parent's right side free; after one on the right, the
// parent's successor in the chain is due. With three nodes, the second is returned.
CHeapNode* CHeap::getInsertPoint() {
    if (m_last->getParent() == m_root) return m_last;
    if (m_last->isLeftChild()) return m_last->getParent();
    return m_last->getParent()->getNext();
}

void CHeap::insertNode(float key, void* data) {
    CHeapNode* node = new CHeapNode(key, data);
    m_heapSize++;

    CHeapNode* p = getInsertPoint();
    if (p->getLeftChild() == nullptr)
        p->setLeftChild(node);
    else
        p->setRightChild(node);
    node->setParent(p);

    CHeapNode* current = node;
    while (p != m_root && exceeds(p->getKey(), current->getKey())) {
        p->swapData(current);
        current = p;
        p = p->getParent();
    }

    m_last->setNext(node);
    node->setPrevious(m_last);
    m_last = node;
}

void CHeap::deleteNode(CHeapNode* n) {
    CHeapNode* last = m_last;
    // Must be decided before the swap: a last key smaller than the removed one can only rise from
    // n, otherwise it can only sink.
    bool up = !exceeds(last->getKey(), n->getKey()) &&
              exceeds(n->getKey(), last->getKey());
    n->swapData(last);

    CHeapNode* parent = last->getParent();
    if (last->isLeftChild())
        parent->setLeftChild(nullptr);
    else
        parent->setRightChild(nullptr);

    m_last = last->getPrevious();
    m_last->setNext(nullptr);
    delete last;
    m_heapSize--;

    if (n == last) return;
    heapify(n, up);
}

void CHeap::heapify(CHeapNode* n, bool up) {
    if (up) {
        while (n->getParent() != m_root &&
               exceeds(n->getParent()->getKey(), n->getKey())) {
            n->swapData(n->getParent());
            n = n->getParent();
        }
        return;
    }
    while (n->getLeftChild() != nullptr) {
        // With key 5 over children 3 and 2, smallest moves from 5 to 3 to 2, so 2 rises.
        CHeapNode* smallest = n;
        if (exceeds(n->getKey(), n->getLeftChild()->getKey()))
            smallest = n->getLeftChild();
        if (n->getRightChild() != nullptr &&
            exceeds(smallest->getKey(), n->getRightChild()->getKey()))
            smallest = n->getRightChild();
        if (smallest == n) return;
        n->swapData(smallest);
        n = smallest;
    }
}

bool CHeap::isWrongPos(CHeapNode* a, CHeapNode* b) {
    return exceeds(a->getKey(), b->getKey());
}

void CHeap::clear() {
    CHeapNode* n = m_last;
    while (n != m_root) {
        CHeapNode* previous = n->getPrevious();
        delete n;
        n = previous;
    }
    m_root->setLeftChild(nullptr);
    m_root->setPrevious(nullptr);
    m_root->setNext(nullptr);
    m_heapSize = 0;
    m_last = m_root;
}

void CHeap::dump(std::ostream& os, CHeapNode* n, bool flag) const {
    // The sentinel has no payload for the node's dump to read.
    CHeapNode* start = (n == m_root) ? top() : n;
    if (start == nullptr) return;
    start->dump(os, 0, flag);
}

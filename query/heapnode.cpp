/*
 * Heap elements change places by exchanging key and payload between nodes, and a recursive walk
 * prints the subtree below a node.
 */
#include "heapnode.h"

#include "entry.h"

CHeapNode::CHeapNode()
    : m_key(0), m_data(nullptr), m_parent(nullptr), m_leftChild(nullptr),
      m_rightChild(nullptr), m_previous(nullptr), m_next(nullptr) {}

CHeapNode::CHeapNode(float key, void* data)
    : m_key(key), m_data(data), m_parent(nullptr), m_leftChild(nullptr),
      m_rightChild(nullptr), m_previous(nullptr), m_next(nullptr) {}

CHeapNode::~CHeapNode() {}

bool CHeapNode::isLeftChild() const { return m_parent->m_leftChild == this; }

// Swapping a node with itself changes nothing, which CHeap::deleteNode relies on when it removes
// the last node.
void CHeapNode::swapData(CHeapNode* other) {
    float key = m_key;
    m_key = other->m_key;
    other->m_key = key;
    void* data = m_data;
    m_data = other->m_data;
    other->m_data = data;
}

void CHeapNode::dump(std::ostream& os, long depth, bool flag) const {
    if (m_rightChild != nullptr) m_rightChild->dump(os, depth + 1, flag);
    for (long i = 0; i < depth; i++) os << "    ";
    // The payload is dereferenced, so each node drawn must hold a non-null CEntry.
    os << "|== " << static_cast<double>(m_key) << " "
       << static_cast<const CEntry*>(m_data)->m_id << std::endl;
    if (m_leftChild != nullptr) m_leftChild->dump(os, depth + 1, flag);
}

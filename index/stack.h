// A singly linked last-in-first-out stack. It frees its own cells, never the
// values it holds.
#ifndef INDEX_STACK_H
#define INDEX_STACK_H

#include <cstddef>

template <class T>
class CStack {
public:
    CStack() : m_head(NULL) {}
    ~CStack() {
        while (!isEmpty()) pop();
    }
    CStack(const CStack&) = delete;
    CStack& operator=(const CStack&) = delete;

    void push(T value) { m_head = new Cell{value, m_head}; }
    // The stack must not be empty.
    T pop() {
        Cell* top = m_head;
        T value = top->value;
        m_head = top->below;
        delete top;
        return value;
    }
    bool isEmpty() const { return m_head == NULL; }

private:
    struct Cell {
        T value;
        Cell* below;
    };
    Cell* m_head;
};

#endif

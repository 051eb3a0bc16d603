#include "presets/coTree.h"

coTree::~coTree()
{
    if (m_pParent != nullptr)
        m_pParent->RemoveChild(this);
    coTree* child = m_pFirstChild;
    while (child != nullptr) {
        coTree* next = child->m_pNextSibling;
        // Detach first, so the child does not walk back into this chain.
        child->m_pParent = nullptr;
        child->m_pNextSibling = nullptr;
        delete child;
        child = next;
    }
    m_pFirstChild = nullptr;
    m_pLastChild = nullptr;
}

void coTree::InsertChild(coTree* child, coTree* after)
{
    if (child == nullptr || child == this)
        return;
    // A node cannot become a child of its own descendant.
    for (coTree* up = m_pParent; up != nullptr; up = up->m_pParent) {
        if (up == child)
            return;
    }
    if (child->m_pParent != nullptr)
        child->m_pParent->RemoveChild(child);
    // Decided once the child has left: a child placed after itself is no
    // longer a child here, so it goes to the end.
    const bool behindAfter = after != nullptr && after->m_pParent == this;

    child->m_pParent = this;
    if (!behindAfter) {
        child->m_pNextSibling = nullptr;
        if (m_pLastChild == nullptr)
            m_pFirstChild = child;
        else
            m_pLastChild->m_pNextSibling = child;
        m_pLastChild = child;
        return;
    }
    child->m_pNextSibling = after->m_pNextSibling;
    after->m_pNextSibling = child;
    if (m_pLastChild == after)
        m_pLastChild = child;
}

void coTree::RemoveChild(coTree* child)
{
    if (child == nullptr || child->m_pParent != this)
        return;
    coTree* previous = nullptr;
    for (coTree* node = m_pFirstChild; node != nullptr && node != child;
         node = node->m_pNextSibling)
        previous = node;
    if (previous == nullptr)
        m_pFirstChild = child->m_pNextSibling;
    else
        previous->m_pNextSibling = child->m_pNextSibling;
    if (m_pLastChild == child)
        m_pLastChild = previous;
    child->m_pNextSibling = nullptr;
    child->m_pParent = nullptr;
}

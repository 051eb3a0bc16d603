// A node of the host's preset tree: child and sibling links. Host and
// module declare it identically, member for member.
#pragma once

class coTree {
public:
    coTree() = default;
    coTree(const coTree&) = delete;
    coTree& operator=(const coTree&) = delete;
    // Leaves its parent, then destroys its children in chain order.
    virtual ~coTree();

    coTree* GetFirstChild() const { return m_pFirstChild; }
    coTree* GetNextSibling() const { return m_pNextSibling; }
    coTree* GetParent() const { return m_pParent; }
    coTree* GetLastChild() const { return m_pLastChild; }

    // Moves child here: it leaves its parent first, then goes right behind
    // after when after is then a child of this node, otherwise to the end
    // (so after == child appends). A null child does nothing.
    void InsertChild(coTree* child, coTree* after);
    // Unlinks child; one that is not a child of this node changes nothing.
    void RemoveChild(coTree* child);

private:
    coTree* m_pFirstChild = nullptr;
    coTree* m_pNextSibling = nullptr;
    coTree* m_pParent = nullptr;
    coTree* m_pLastChild = nullptr;
};

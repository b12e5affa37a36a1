#pragma once
// One node of an id tree. A node owns its children, kept in the order they were added;
// destroying a node destroys its whole subtree.
#include <cstdint>
#include <list>
#include <memory>

class CTreeNode
{
public:
    CTreeNode() = default;
    explicit CTreeNode(int64_t id) : m_id(id) {}
    virtual ~CTreeNode();
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;

    int64_t GetId() const { return m_id; }
    int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }

    // Appends the node as last child and returns it.
    CTreeNode* AddChild(std::unique_ptr<CTreeNode> child);
    CTreeNode* AddChild(int64_t id);
    // Unlinks a child and hands it to the caller; null when the node is not a child of this one.
    std::unique_ptr<CTreeNode> RemoveChild(CTreeNode* child);
    // Destroys a child with its subtree; returns the sibling that followed it, or null.
    CTreeNode* DeleteChild(CTreeNode* child);

    CTreeNode* GetFirstChild() const;
    CTreeNode* GetLastChild() const;
    CTreeNode* GetNextSibling() const;
    CTreeNode* GetPrevSibling() const;
    CTreeNode* GetParent() const { return m_parent; }

private:
    using Children = std::list<std::unique_ptr<CTreeNode>>;

    int64_t m_id = -1;
    CTreeNode* m_parent = nullptr;
    Children m_children;
    Children::iterator m_self;  // this node's place in its parent's list, while it has a parent
};

/*
 * Keeps the links of an id tree consistent: a parent's list owns each child, and the child holds
 * its parent and its own list position. That position makes unlinking and sibling steps constant
 * time, and it relies on std::list iterators surviving changes elsewhere in the list.
 */
#include "TreeNode.h"

CTreeNode::~CTreeNode()
{
    // Flatten the subtree into one list before the nodes go, so a deep tree never recurses.
    Children pending = std::move(m_children);
    while (!pending.empty())
    {
        // The children must leave before the pop, so the destroyed node's own destructor finds an
        // empty list.
        pending.splice(pending.end(), pending.front()->m_children);
        pending.pop_front();
    }
}

CTreeNode* CTreeNode::AddChild(std::unique_ptr<CTreeNode> child)
{
    // The child must not be null.
    CTreeNode* node = child.get();
    m_children.push_back(std::move(child));
    node->m_parent = this;
    node->m_self = std::prev(m_children.end());
    return node;
}

CTreeNode* CTreeNode::AddChild(int64_t id) { return AddChild(std::make_unique<CTreeNode>(id)); }

std::unique_ptr<CTreeNode> CTreeNode::RemoveChild(CTreeNode* child)
{
    if (!child || child->m_parent != this) return nullptr;
    // Ownership is taken out first, as erasing the entry would otherwise destroy the node.
    std::unique_ptr<CTreeNode> owned = std::move(*child->m_self);
    m_children.erase(child->m_self);
    child->m_parent = nullptr;
    return owned;
}

CTreeNode* CTreeNode::DeleteChild(CTreeNode* child)
{
    if (!child || child->m_parent != this) return nullptr;
    // Must be read before the unlinking, which clears the parent link that sibling steps need.
    CTreeNode* next = child->GetNextSibling();
    RemoveChild(child);
    return next;
}

CTreeNode* CTreeNode::GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
CTreeNode* CTreeNode::GetLastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }

CTreeNode* CTreeNode::GetNextSibling() const
{
    if (!m_parent) return nullptr;
    auto next = std::next(m_self);
    return next == m_parent->m_children.end() ? nullptr : next->get();
}

CTreeNode* CTreeNode::GetPrevSibling() const
{
    if (!m_parent || m_self == m_parent->m_children.begin()) return nullptr;
    return std::prev(m_self)->get();
}

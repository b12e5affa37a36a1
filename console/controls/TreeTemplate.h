#pragma once
// A tree of values: each node holds its value, its parent and its children in the order they
// were added. A node owns its children; deleting a node deletes its subtree.
#include <list>
#include <memory>

template <class T>
class CTreeNodeTemplate
{
public:
    CTreeNodeTemplate() = default;
    explicit CTreeNodeTemplate(T value) : m_value(std::move(value)) {}
    CTreeNodeTemplate(const CTreeNodeTemplate&) = delete;
    CTreeNodeTemplate& operator=(const CTreeNodeTemplate&) = delete;

    const T& GetValue() const { return m_value; }
    int GetChildCount() const { return int(m_children.size()); }
    CTreeNodeTemplate* GetParent() const { return m_parent; }
    CTreeNodeTemplate* GetFirstChild() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    CTreeNodeTemplate* GetLastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    CTreeNodeTemplate* GetNextSibling() const
    {
        if (!m_parent) return nullptr;
        auto next = std::next(m_self);
        return next == m_parent->m_children.end() ? nullptr : next->get();
    }
    CTreeNodeTemplate* GetPrevSibling() const
    {
        if (!m_parent || m_self == m_parent->m_children.begin()) return nullptr;
        return std::prev(m_self)->get();
    }

    // Appends a new last child holding the value.
    CTreeNodeTemplate* AddChild(T value)
    {
        m_children.push_back(std::make_unique<CTreeNodeTemplate>(std::move(value)));
        CTreeNodeTemplate* child = m_children.back().get();
        child->m_parent = this;
        child->m_self = std::prev(m_children.end());
        return child;
    }
    // Deletes a child of this node with its subtree.
    void DeleteChild(CTreeNodeTemplate* child)
    {
        if (child && child->m_parent == this) m_children.erase(child->m_self);
    }

private:
    using Children = std::list<std::unique_ptr<CTreeNodeTemplate>>;
    T m_value{};
    CTreeNodeTemplate* m_parent = nullptr;
    Children m_children;
    typename Children::iterator m_self;
};

template <class T>
class CTreeTemplate
{
public:
    using Node = CTreeNodeTemplate<T>;

    CTreeTemplate() : m_root(std::make_unique<Node>()) {}
    virtual ~CTreeTemplate() = default;
    CTreeTemplate(const CTreeTemplate&) = delete;
    CTreeTemplate& operator=(const CTreeTemplate&) = delete;

    Node* GetRoot() const { return m_root.get(); }
    // Replaces the root (and with it the whole tree) by a new node holding the value.
    Node* SetRoot(T value)
    {
        m_root = std::make_unique<Node>(std::move(value));
        return m_root.get();
    }

private:
    std::unique_ptr<Node> m_root;
};

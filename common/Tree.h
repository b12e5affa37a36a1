#pragma once
// A hierarchy of 64-bit object ids built from a table of (id, parent id) rows. The root has id 0,
// so rows whose parent is 0 form the top level. There is no index from id to node: every lookup
// walks the tree from the root in pre-order and finds the first node with the id.
#include "Int64Array.h"
#include "TreeNode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class CDataTable;

class CTree
{
public:
    CTree();
    virtual ~CTree() = default;
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    CTreeNode* GetRoot() const { return m_root.get(); }
    const std::string& GetParentColumn() const { return m_parentColumn; }
    const std::string& GetIdColumn() const { return m_idColumn; }

    // Destroys every node but keeps the column names.
    void Clear();
    // Adds the table's subtree below the root (without clearing first); returns 0.
    int Build(const CDataTable& table, std::string parentColumn, std::string idColumn);
    // Adds the rows whose parent column holds the node's id as its children, in row order, and
    // with recursion their subtrees too. Each id is placed once, where the depth-first walk first
    // meets it; later rows with the same id, and rows whose id is on the path from the root (a
    // cycle), are left out, so hostile rows can neither loop nor multiply the tree.
    void BuildChildren(CTreeNode* node, const CDataTable& table, bool recursive);

    CTreeNode* FindNodeFrom(CTreeNode* node, int64_t id) const;
    CTreeNode* FindNode(int64_t id) const { return FindNodeFrom(m_root.get(), id); }

    // Appends the node's id, its parent's and so on up to the root's 0.
    static void CollectAncestors(const CTreeNode* node, CInt64Array& ids);
    void GetAncestors(int64_t id, CInt64Array& ids) const;
    // GetAncestors of each listed id, all found in one walk; an id not in the tree has no entry.
    std::unordered_map<int64_t, CInt64Array> GetAncestorsOfEach(const CInt64Array& ids) const;
    // Appends the ids below the node in pre-order, without the node's own.
    static void CollectDescendants(const CTreeNode* node, CInt64Array& ids);
    void GetDescendants(int64_t id, CInt64Array& ids) const;
    bool IsDescendant(int64_t ancestorId, int64_t id) const;

    // Copies the descendants of the source node with the id below the target (the root when null).
    void CopySubtree(CTreeNode* target, const CTree& source, int64_t id);

    // The names of the ancestors from the top down joined by "\", the node's own name last when
    // includeSelf is set; "" when the id is not in the tree.
    std::string GetPathName(int64_t id, const CDataTable& names, std::string_view keyColumn,
                            std::string_view nameColumn, bool includeSelf) const;

    // Null when the parent id is not in the tree.
    CTreeNode* AddNode(int64_t id, int64_t parentId);
    // Destroys the node and its subtree; returns the sibling that followed it. The root stays.
    CTreeNode* RemoveNode(int64_t id);
    // Moves the node with its subtree to the end of the new parent's children. A move below the
    // node's own subtree would cut it off in a cycle and changes nothing (result null).
    CTreeNode* MoveNode(int64_t id, int64_t newParentId);

private:
    std::unique_ptr<CTreeNode> m_root;
    std::string m_parentColumn;
    std::string m_idColumn;
};

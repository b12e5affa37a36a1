/*
 * Builds, searches and edits a tree of ids. Searches and collections below a node share
 * PreOrderBelow, which keeps its own stack instead of recursing, so depth is not limited by the
 * call stack. Methods taking an id first resolve it with FindNode, a walk that can cover the whole
 * tree, and then work on node pointers through the parent and sibling links. Ownership stays in
 * the nodes' child lists; the pointers returned here do not own anything.
 */
#include "Tree.h"

#include "DataTable.h"
#include "Int64Array.h"
#include "PlaceOnce.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Climbs from node to the root, so the cost is the depth; a node counts as inside its own subtree.
bool IsInSubtree(const CTreeNode* node, const CTreeNode* top)
{
    for (; node; node = node->GetParent())
        if (node == top) return true;
    return false;
}

// Pushes the last child first, so the first child ends on top of the stack and is visited next.
void PushChildren(std::vector<CTreeNode*>& stack, const CTreeNode* node)
{
    for (CTreeNode* child = node->GetLastChild(); child; child = child->GetPrevSibling()) stack.push_back(child);
}

// Walks the nodes below top in pre-order until visit returns true; returns that node.
template <class Visit>
CTreeNode* PreOrderBelow(const CTreeNode* top, Visit visit)
{
    std::vector<CTreeNode*> stack;
    PushChildren(stack, top);
    while (!stack.empty())
    {
        CTreeNode* node = stack.back();
        stack.pop_back();
        // The visit comes before the node's children are pushed, so a parent is seen before its
        // descendants; CopySubtree relies on this.
        if (visit(node)) return node;
        PushChildren(stack, node);
    }
    return nullptr;
}

}  // namespace

CTree::CTree() : m_root(std::make_unique<CTreeNode>(0)) {}

// Node pointers obtained earlier, the root's included, dangle after this.
void CTree::Clear() { m_root = std::make_unique<CTreeNode>(0); }

int CTree::Build(const CDataTable& table, std::string parentColumn, std::string idColumn)
{
    m_parentColumn = std::move(parentColumn);
    m_idColumn = std::move(idColumn);
    BuildChildren(m_root.get(), table, true);
    return 0;
}

void CTree::BuildChildren(CTreeNode* node, const CDataTable& table, bool recursive)
{
    // One pass groups the child ids by parent in row order; the tree is the same as scanning the
    // whole table once per node.
    std::unordered_map<int64_t, std::vector<int64_t>> children;
    // Reads every row even without recursion, since rows of one parent may lie anywhere in the
    // table.
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
        children[table.GetInt64(row, m_parentColumn)].push_back(table.GetInt64(row, m_idColumn));

    PlaceOnce(node, children, recursive, [](const CTreeNode& n) { return n.GetId(); });
}

CTreeNode* CTree::FindNodeFrom(CTreeNode* node, int64_t id) const
{
    if (!node || node->GetId() == id) return node;
    return PreOrderBelow(node, [id](const CTreeNode* n) { return n->GetId() == id; });
}

void CTree::CollectAncestors(const CTreeNode* node, CInt64Array& ids)
{
    for (; node; node = node->GetParent()) ids.Add(node->GetId());
}

void CTree::GetAncestors(int64_t id, CInt64Array& ids) const
{
    if (const CTreeNode* node = FindNode(id)) CollectAncestors(node, ids);
}

std::unordered_map<int64_t, CInt64Array> CTree::GetAncestorsOfEach(const CInt64Array& ids) const
{
    std::unordered_map<int64_t, CInt64Array> ancestors;
    // The set folds repeated ids together, and erasing an id once found keeps a later node with
    // the same id from adding a second chain. When it is empty the walk stops.
    std::unordered_set<int64_t> wanted(ids.begin(), ids.end());
    const auto take = [&](const CTreeNode* node) {
        // The first node with the id in pre-order is the one FindNode gives.
        if (wanted.erase(node->GetId()) > 0) CollectAncestors(node, ancestors[node->GetId()]);
        return wanted.empty();
    };
    if (!take(m_root.get())) PreOrderBelow(m_root.get(), take);
    return ancestors;
}

void CTree::CollectDescendants(const CTreeNode* node, CInt64Array& ids)
{
    // PushChildren dereferences the node, so null has to end here.
    if (!node) return;
    PreOrderBelow(node, [&](const CTreeNode* n) {
        ids.Add(n->GetId());
        return false;
    });
}

void CTree::GetDescendants(int64_t id, CInt64Array& ids) const
{
    if (const CTreeNode* node = FindNode(id)) CollectDescendants(node, ids);
}

bool CTree::IsDescendant(int64_t ancestorId, int64_t id) const
{
    // An id is not its own descendant; the search starts at the children for the same reason.
    if (ancestorId == id) return false;
    CTreeNode* ancestor = FindNode(ancestorId);
    if (!ancestor) return false;
    for (CTreeNode* child = ancestor->GetFirstChild(); child; child = child->GetNextSibling())
        if (FindNodeFrom(child, id)) return true;
    return false;
}

void CTree::CopySubtree(CTreeNode* target, const CTree& source, int64_t id)
{
    const CTreeNode* top = source.FindNode(id);
    if (!top) return;
    // Snapshot the source first: the target may lie inside the subtree being copied.
    struct Entry
    {
        int64_t id;
        size_t parent;  // index into the list, or npos for the top node's children
    };
    constexpr size_t TopLevel = static_cast<size_t>(-1);
    std::vector<Entry> entries;
    std::unordered_map<const CTreeNode*, size_t> index;
    // Pre-order puts a parent before its children, so index.at finds it here and copies[e.parent]
    // exists below. A top with children A (child A1) and B gives the entries A: TopLevel, A1: 0,
    // B: TopLevel.
    PreOrderBelow(top, [&](const CTreeNode* n) {
        index[n] = entries.size();
        entries.push_back({n->GetId(), n->GetParent() == top ? TopLevel : index.at(n->GetParent())});
        return false;
    });

    if (!target) target = m_root.get();
    std::vector<CTreeNode*> copies;
    copies.reserve(entries.size());
    for (const Entry& e : entries)
        copies.push_back((e.parent == TopLevel ? target : copies[e.parent])->AddChild(e.id));
}

std::string CTree::GetPathName(int64_t id, const CDataTable& names, std::string_view keyColumn,
                               std::string_view nameColumn, bool includeSelf) const
{
    const CTreeNode* node = FindNode(id);
    if (!node) return std::string();
    if (!includeSelf) node = node->GetParent();
    std::vector<int64_t> path;
    for (; node; node = node->GetParent()) path.push_back(node->GetId());

    std::string result;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
        std::string name = names.LookupStringByInt64(keyColumn, *it, nameColumn);
        // No separator is written while the result is empty, so the names "", "A", "B" give "A\B"
        // without a leading backslash.
        if (!result.empty()) result += '\\';
        result += name;
    }
    return result;
}

CTreeNode* CTree::AddNode(int64_t id, int64_t parentId)
{
    CTreeNode* parent = FindNode(parentId);
    return parent ? parent->AddChild(id) : nullptr;
}

CTreeNode* CTree::RemoveNode(int64_t id)
{
    CTreeNode* node = FindNode(id);
    // The root has no parent and is refused. Null also comes back when the removed node was the
    // last child, so it does not by itself mean failure.
    if (!node || !node->GetParent()) return nullptr;
    return node->GetParent()->DeleteChild(node);
}

CTreeNode* CTree::MoveNode(int64_t id, int64_t newParentId)
{
    CTreeNode* node = FindNode(id);
    if (!node) return nullptr;
    CTreeNode* newParent = FindNode(newParentId);
    if (!newParent) return nullptr;
    CTreeNode* oldParent = node->GetParent();
    // For the root, or a node already under this parent, nothing moves, not even to the end of the
    // list, and the parent is returned instead of the node.
    if (!oldParent || oldParent == newParent) return newParent;
    if (IsInSubtree(newParent, node)) return nullptr;
    // Only ownership passes between the lists; the node keeps its address, so pointers into the
    // moved subtree stay valid.
    return newParent->AddChild(oldParent->RemoveChild(node));
}

/*
 * Publishes three parent-child trees as read-only snapshots. Rebuild replaces all three together,
 * while a query copies one shared pointer under the mutex and walks that tree without it. A walk
 * begun before a swap finishes on the old tree, which its pointer keeps alive.
 */
#include "GroupTrees.h"

#include "DataTable.h"
#include "Int64Array.h"

namespace {

std::shared_ptr<const CTree> BuildTree(const CDataTable& rows, const char* idColumn)
{
    auto tree = std::make_shared<CTree>();
    tree->Build(rows, "ParentId", idColumn);
    return tree;
}

const CTreeNode* FindFirstBelow(const CTreeNode* node, const std::function<bool(int64_t)>& match)
{
    // The node is tested before its children, which gives the pre-order; the recursion goes as
    // deep as the tree.
    if (match(node->GetId())) return node;
    for (const CTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (const CTreeNode* found = FindFirstBelow(child, match)) return found;
    return nullptr;
}

}  // namespace

// Empty trees from the start, so Snapshot has a tree to return before the first Rebuild and its
// callers need no null check.
CGroupTrees::CGroupTrees()
    : m_terminals(std::make_shared<CTree>()), m_users(std::make_shared<CTree>()), m_cameras(std::make_shared<CTree>())
{
}

void CGroupTrees::Rebuild(const CDataTable& terminalRows, const CDataTable& userRows, const CDataTable& cameraRows)
{
    // Built before the lock is taken, so readers wait only for three pointer swaps, and an
    // exception while building leaves the current trees in place.
    auto terminals = BuildTree(terminalRows, "TerminalId");
    auto users = BuildTree(userRows, "UserId");
    auto cameras = BuildTree(cameraRows, "CameraId");
    {
        const std::lock_guard lock(m_mutex);
        m_terminals.swap(terminals);
        m_users.swap(users);
        m_cameras.swap(cameras);
    }
    // The old trees go when their last reader is done, outside the lock.
}

std::shared_ptr<const CTree> CGroupTrees::Snapshot(TreeKind kind)
{
    const std::lock_guard lock(m_mutex);
    switch (kind) {
    case TerminalTree: return m_terminals;
    case UserTree: return m_users;
    case CameraTree: break;
    }
    return m_cameras;
}

void CGroupTrees::GetAncestors(TreeKind kind, int64_t id, CInt64Array& ids)
{
    Snapshot(kind)->GetAncestors(id, ids);
}

std::unordered_map<int64_t, CInt64Array> CGroupTrees::GetAncestorsOfEach(TreeKind kind, const CInt64Array& ids)
{
    return Snapshot(kind)->GetAncestorsOfEach(ids);
}

bool CGroupTrees::GetDescendants(TreeKind kind, int64_t id, CInt64Array& ids)
{
    // Held in a local because node points into this tree, which a Rebuild could otherwise free
    // during the walk.
    const std::shared_ptr<const CTree> tree = Snapshot(kind);
    const CTreeNode* node = tree->FindNode(id);
    if (!node) return false;
    CTree::CollectDescendants(node, ids);
    return true;
}

int64_t CGroupTrees::FindFirst(TreeKind kind, int64_t id, const std::function<bool(int64_t)>& match)
{
    const std::shared_ptr<const CTree> tree = Snapshot(kind);
    const CTreeNode* start = id <= 0 ? tree->GetRoot() : tree->FindNode(id);
    const CTreeNode* found = start ? FindFirstBelow(start, match) : nullptr;
    return found ? found->GetId() : -1;
}

std::string CGroupTrees::GetPathName(TreeKind kind, int64_t id, const NameFetcher& fetchNames,
                                     const std::string& keyColumn, const std::string& nameColumn)
{
    // Snapshot has released the mutex by the time fetchNames runs, so the fetch may itself read
    // these trees. For an id not in the tree fetchNames is still called, with an empty list.
    const std::shared_ptr<const CTree> tree = Snapshot(kind);
    CInt64Array ids;
    tree->GetAncestors(id, ids);
    return tree->GetPathName(id, fetchNames(ids), keyColumn, nameColumn, true);
}

CGroupTrees& GetServerGroupTrees()
{
    static CGroupTrees trees;
    return trees;
}

#pragma once
// The terminal, user and camera group trees of the server manager, built from the tables Tree
// (TerminalId, ParentId), UserTree (UserId, ParentId) and CameraTree (CameraId, ParentId). The
// server core rebuilds them on its own thread; every reader holds the lock, so none sees a tree
// while it changes.
#include "Tree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDataTable;

class CGroupTrees
{
public:
    enum TreeKind { TerminalTree, UserTree, CameraTree };

    CGroupTrees();

    // Builds new trees from the rows of "Select * from tree", "Select * from usertree" and
    // "Select * from cameratree" and swaps them in under the lock. The rows are fetched
    // beforehand, so the lock is never held while a database thread is waited on (its SQL
    // functions read these trees).
    void Rebuild(const CDataTable& terminalRows, const CDataTable& userRows, const CDataTable& cameraRows);

    // The object's id, its groups' ids and the root's 0; nothing when the id is not in the tree.
    void GetAncestors(TreeKind kind, int64_t id, CInt64Array& ids);
    // The ids below the node in pre-order; nothing when the id is not in the tree.
    void GetDescendants(TreeKind kind, int64_t id, CInt64Array& ids);
    // The first id of the node's subtree, the node included, in pre-order that `match` takes; the
    // walk starts at the root for an id of 0 or less. -1 when none is taken or the id is not in
    // the tree. `match` runs under the lock: it must not wait for a database thread.
    int64_t FindFirst(TreeKind kind, int64_t id, const std::function<bool(int64_t)>& match);
    // The names of the object's groups from the top down and its own, joined by "\".
    std::string GetPathName(TreeKind kind, int64_t id, const CDataTable& names, const std::string& keyColumn,
                            const std::string& nameColumn);

private:
    CTree& GetTree(TreeKind kind);

    std::mutex m_mutex;
    std::unique_ptr<CTree> m_terminals;
    std::unique_ptr<CTree> m_users;
    std::unique_ptr<CTree> m_cameras;
};

// The server's one set of group trees.
CGroupTrees& GetServerGroupTrees();

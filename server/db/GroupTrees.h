#pragma once
// The terminal, user and camera group trees of the server manager, built from the tables Tree
// (TerminalId, ParentId), UserTree (UserId, ParentId) and CameraTree (CameraId, ParentId). The
// server core rebuilds them on its own thread and swaps the new trees in under the lock; a reader
// takes one tree under the lock and reads it outside, so it never meets a tree while it changes
// nor mixes two of them.
#include "Tree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CDataTable;

class CGroupTrees
{
public:
    enum TreeKind { TerminalTree, UserTree, CameraTree };
    // The names of the given ids (the object, its groups and the root's 0), as rows of the key and
    // name columns.
    using NameFetcher = std::function<CDataTable(const CInt64Array& ids)>;

    CGroupTrees();

    // Builds new trees from the rows of "Select * from tree", "Select * from usertree" and
    // "Select * from cameratree" and swaps them in under the lock. The rows are fetched
    // beforehand, so the lock is never held while a database thread is waited on (its SQL
    // functions read these trees).
    void Rebuild(const CDataTable& terminalRows, const CDataTable& userRows, const CDataTable& cameraRows);

    // The object's id, its groups' ids and the root's 0; nothing when the id is not in the tree.
    void GetAncestors(TreeKind kind, int64_t id, CInt64Array& ids);
    // GetAncestors of each listed id, all from one tree and one walk of it; an id not in the tree
    // has no entry.
    std::unordered_map<int64_t, CInt64Array> GetAncestorsOfEach(TreeKind kind, const CInt64Array& ids);
    // The ids below the node in pre-order; false (and nothing) when the id is not in the tree.
    bool GetDescendants(TreeKind kind, int64_t id, CInt64Array& ids);
    // The first id of the node's subtree, the node included, in pre-order that `match` takes; the
    // walk starts at the root for an id of 0 or less. -1 when none is taken or the id is not in
    // the tree. `match` runs on one tree outside the lock.
    int64_t FindFirst(TreeKind kind, int64_t id, const std::function<bool(int64_t)>& match);
    // The names of the object's groups from the top down and its own, joined by "\", all from the
    // tree as it stood when the call began: the ids are taken from it, their names fetched outside
    // the lock, and the path built from the same tree. Empty when the id is not in the tree.
    std::string GetPathName(TreeKind kind, int64_t id, const NameFetcher& fetchNames, const std::string& keyColumn,
                            const std::string& nameColumn);

private:
    std::shared_ptr<const CTree> Snapshot(TreeKind kind);

    std::mutex m_mutex;
    std::shared_ptr<const CTree> m_terminals;
    std::shared_ptr<const CTree> m_users;
    std::shared_ptr<const CTree> m_cameras;
};

// The server's one set of group trees.
CGroupTrees& GetServerGroupTrees();

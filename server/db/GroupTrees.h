#pragma once
// The terminal group tree and the user group tree of the server manager, built from the tables
// Tree (TerminalId, ParentId) and UserTree (UserId, ParentId). The server core rebuilds them on its
// own thread; every reader holds the lock, so none sees a tree while it changes.
#include "Tree.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CDataTable;

class CGroupTrees
{
public:
    enum TreeKind { TerminalTree, UserTree };

    CGroupTrees();

    // Builds new trees from the rows of "Select * from tree" and "Select * from usertree" and swaps
    // them in under the lock. The rows are fetched beforehand, so the lock is never held while
    // a database thread is waited on (its SQL functions read these trees).
    void Rebuild(const CDataTable& terminalRows, const CDataTable& userRows);

    // The object's id, its groups' ids and the root's 0; nothing when the id is not in the tree.
    void GetAncestors(TreeKind kind, int64_t id, CInt64Array& ids);
    // The names of the object's groups from the top down and its own, joined by "\".
    std::string GetPathName(TreeKind kind, int64_t id, const CDataTable& names, const std::string& keyColumn,
                            const std::string& nameColumn);

private:
    CTree& GetTree(TreeKind kind) { return kind == TerminalTree ? *m_terminals : *m_users; }

    std::mutex m_mutex;
    std::unique_ptr<CTree> m_terminals;
    std::unique_ptr<CTree> m_users;
};

// The server's one pair of group trees.
CGroupTrees& GetServerGroupTrees();

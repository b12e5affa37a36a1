#include "GroupTrees.h"

#include "DataTable.h"
#include "Int64Array.h"

CGroupTrees::CGroupTrees() : m_terminals(std::make_shared<CTree>()), m_users(std::make_shared<CTree>()) {}

void CGroupTrees::Rebuild(const CDataTable& terminalRows, const CDataTable& userRows)
{
    auto terminals = std::make_shared<CTree>();
    terminals->Build(terminalRows, "ParentId", "TerminalId");
    auto users = std::make_shared<CTree>();
    users->Build(userRows, "ParentId", "UserId");
    std::shared_ptr<const CTree> oldTerminals;
    std::shared_ptr<const CTree> oldUsers;
    {
        const std::lock_guard lock(m_mutex);
        oldTerminals = std::exchange(m_terminals, std::move(terminals));
        oldUsers = std::exchange(m_users, std::move(users));
    }
    // The old trees go when their last reader is done, outside the lock.
}

std::shared_ptr<const CTree> CGroupTrees::Snapshot(TreeKind kind)
{
    const std::lock_guard lock(m_mutex);
    return kind == TerminalTree ? m_terminals : m_users;
}

std::string CGroupTrees::GetPathName(TreeKind kind, int64_t id, const NameFetcher& fetchNames,
                                     const std::string& keyColumn, const std::string& nameColumn)
{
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

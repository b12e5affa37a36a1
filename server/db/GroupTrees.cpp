#include "GroupTrees.h"

#include "DataTable.h"

CGroupTrees::CGroupTrees() : m_terminals(std::make_unique<CTree>()), m_users(std::make_unique<CTree>()) {}

void CGroupTrees::Rebuild(const CDataTable& terminalRows, const CDataTable& userRows)
{
    auto terminals = std::make_unique<CTree>();
    terminals->Build(terminalRows, "ParentId", "TerminalId");
    auto users = std::make_unique<CTree>();
    users->Build(userRows, "ParentId", "UserId");
    const std::lock_guard lock(m_mutex);
    m_terminals.swap(terminals);
    m_users.swap(users);
}

void CGroupTrees::GetAncestors(TreeKind kind, int64_t id, CInt64Array& ids)
{
    const std::lock_guard lock(m_mutex);
    GetTree(kind).GetAncestors(id, ids);
}

std::string CGroupTrees::GetPathName(TreeKind kind, int64_t id, const CDataTable& names, const std::string& keyColumn,
                                     const std::string& nameColumn)
{
    const std::lock_guard lock(m_mutex);
    return GetTree(kind).GetPathName(id, names, keyColumn, nameColumn, true);
}

CGroupTrees& GetServerGroupTrees()
{
    static CGroupTrees trees;
    return trees;
}

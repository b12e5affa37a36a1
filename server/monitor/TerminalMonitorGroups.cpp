#include "TerminalMonitorThread.h"

#include "BoundStatement.h"
#include "GroupNames.h"
#include "MonitorTextLists.h"
#include "StoredProcedures.h"

void CTerminalMonitorThread::FillTerminalGroup(TerminalGroup& group, const CDataTable& groups, int64_t row)
{
    group.id = groups.GetInt64(row, "id");
    const CTableIdArray serverIds = ParseIdList(groups.GetString(row, "TerminalServers"));
    std::vector<BoundValue> values;
    std::string sql = "Select Id, HostName as Name, IPAddress from TerminalServers";
    // A group without servers lists every terminal server.
    if (serverIds.GetSize() > 0) sql += " where " + AnyIdCondition("Id", serverIds, values);
    CDataTable servers;
    RunBound(*m_services.db, sql, values, {.result = &servers});

    group.name = groups.GetString(row, "Name");
    group.groupType = groups.GetString(row, "GroupType");
    group.startVirtualMachines = groups.GetInt(row, "StartVirtualMachines") != 0;
    group.suspendVirtualMachines = groups.GetInt(row, "SuspendVirtualMachines") != 0;
    group.linkedApplication.clear();
    if (groups.GetInt(row, "LinkedApp") != 0)
    {
        group.linkedApplication = groups.GetString(row, "LinkedAppName");
        const std::string options = groups.GetString(row, "LinkedAppCommandOptions");
        if (!options.empty()) group.linkedApplication += " " + options;
    }
    for (int64_t server = 0; server < servers.GetRowCount(); ++server)
        group.servers.AddServer(servers.GetString(server, "Name"), servers.GetString(server, "IPAddress"),
                                servers.GetInt64(server, "Id"));
    group.loadBalanced = groups.GetInt(row, "LoadBalanced") != 0;
    if (group.loadBalanced)
    {
        group.minQueueTime = groups.GetInt(row, "MinQueueTime");
        group.maxQueueTime = groups.GetInt(row, "MaxQueueTime");
    }
}

void CTerminalMonitorThread::AppendGroups(const std::string& groupIdList, bool userGroups)
{
    const CTableIdArray groupIds = ParseIdList(groupIdList);
    if (groupIds.GetSize() == 0) return;
    std::vector<BoundValue> values;
    CDataTable groups;
    RunBound(*m_services.db, "Select * from TerminalServerGroups where " + AnyIdCondition("id", groupIds, values),
             values, {.result = &groups});
    for (int64_t row = 0; row < groups.GetRowCount(); ++row)
    {
        TerminalGroup group;
        FillTerminalGroup(group, groups, row);
        group.userGroup = userGroups;
        m_groups.push_back(std::move(group));
    }
}

void CTerminalMonitorThread::LoadTerminalGroups()
{
    std::erase_if(m_groups, [](const TerminalGroup& group) { return !group.userGroup; });
    m_usesServerGroups = GroupValue(m_terminalProperties, "UseServerGroups") == "YES";
    if (m_usesServerGroups) AppendGroups(GroupValue(m_terminalProperties, "TerminalServerGroup"), false);
}

void CTerminalMonitorThread::AddUserGroups(int64_t userId)
{
    CStringArrayEx names;
    names.Add("TerminalServerGroup");
    names.Add("ResetSessions");
    CDataTable loaded;
    CStoredProcedures().GetUserProperties(*m_services.db, userId, &names, loaded);
    // Copied to its rows, as the terminal's properties are.
    m_userProperties = loaded;
    AppendGroups(GroupValue(m_userProperties, "TerminalServerGroup"), true);
}

void CTerminalMonitorThread::RemoveUserGroups()
{
    std::erase_if(m_groups, [](const TerminalGroup& group) { return group.userGroup; });
}

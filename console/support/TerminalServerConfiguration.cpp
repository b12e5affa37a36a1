#include "TerminalServerConfiguration.h"

#include "IPString.h"
#include "IdList.h"
#include "Server.h"
#include "StringEx.h"

CTerminalServerConfiguration::CTerminalServerConfiguration(CServer* server) : CServerConfiguration(server)
{
    SetTableName("TerminalServers");
    NameColumn = "Name";
    AddressColumn = "Ipaddress";
    KeyColumn = "Id";
    TerminalAttribute = "TerminalServer";
    Schedule.SetServer(server);
    ResetQuery();
}

void CTerminalServerConfiguration::SetServer(CServer* server)
{
    CServerConfiguration::SetServer(server);
    Schedule.SetServer(server);
    ResetQuery();
}

void CTerminalServerConfiguration::ResetQuery()
{
    Query.ClearColumns();
    Query.ClearWhere();
    Schedule.SetObjectId(-1, 0);
}

void CTerminalServerConfiguration::Load()
{
    CConfigurationTable::Load();
    Schedule.LoadForType();
}

int CTerminalServerConfiguration::Save()
{
    for (int64_t id : RemovedIds(Rows)) RemoveServerFromTerminals(id);
    RemoveServersFromGroups();
    Schedule.Save();
    return CConfigurationTable::Save();
}

void CTerminalServerConfiguration::RemoveServersFromGroups()
{
    if (!Server || LeavingGroups.empty()) return;
    CInt64Array ids;
    for (const auto& [server, groups] : LeavingGroups)
        for (int64_t group : groups)
            if (ids.Find(group) < 0) ids.Add(group);
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("Id");
    query.AddColumn("TerminalServers");
    query.AddWhereClause(SqlIdInList("Id", ids), "AND");
    CDataTable groups;
    if (!Server->Query(query, groups)) return;
    groups.AddKeyColumn("Id");
    for (const auto& [server, leaving] : LeavingGroups)
        for (int64_t group : leaving) {
            const int64_t row = groups.FindRowInt64("Id", group);
            if (row < 0) continue;
            CTableIdArray members = ParseIdList(groups.GetString(row, "TerminalServers"));
            if (members.Find(server) < 0) continue;
            members.RemoveValue(server);
            groups.SetString(row, "TerminalServers", members.ToString());
        }
    if (Server->SaveTable(groups, "TerminalServerGroups", false) == 0) LeavingGroups.clear();
}

bool CTerminalServerConfiguration::IsInUse(int64_t id)
{
    if (IsUsedByTerminals(id)) return true;
    if (!Server) return false;
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("id");
    query.AddWhereClause("listcontains(" + std::to_string(id) + ",TerminalServers,';')", "AND");
    CDataTable groups;
    // A check that could not be made counts as a use.
    return !Server->Query(query, groups) || groups.GetRowCount() > 0;
}

bool CTerminalServerConfiguration::CheckDuplicateAddress(const CDataTable& edited, int64_t id, std::string& message) const
{
    if (NameServer) return false;
    const std::string address = edited.LookupStringByInt64(KeyColumn, id, AddressColumn);
    for (int64_t row = 0; row < Rows.GetRowCount(); ++row) {
        if (Rows.GetInt64(row, KeyColumn) == id) continue;
        if (!EqualNoCase(Rows.GetString(row, AddressColumn), address)) continue;
        message = "IP Address is already used on server '" + Rows.GetString(row, NameColumn) + "'";
        return true;
    }
    return false;
}

bool CTerminalServerConfiguration::Validate(const CDataTable& edited, int64_t id, std::string& message) const
{
    if (CheckDuplicateAddress(edited, id, message)) return false;
    if (!NameServer && !CIPString(edited.LookupStringByInt64(KeyColumn, id, AddressColumn)).IsValid()) {
        message = "Please enter a valid IP Address";
        return false;
    }
    if (edited.LookupStringByInt64(KeyColumn, id, NameColumn).empty()) {
        message = "Please enter a terminal server name";
        return false;
    }
    return true;
}

void CTerminalServerConfiguration::FindGroupsContaining(bool skip, int64_t id, const std::string& column,
                                                        const std::string& value, CTableIdArray& ids)
{
    if (skip || !Server) return;
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("Id");
    query.AddColumn(column);
    query.AddColumn("TerminalServers");
    CDataTable groups;
    if (!Server->Query(query, groups)) return;
    for (int64_t row = 0; row < groups.GetRowCount(); ++row) {
        if (groups.GetString(row, column) != value) continue;
        const CTableIdArray members = ParseIdList(groups.GetString(row, "TerminalServers"));
        if (members.Find(id) >= 0) ids.Add(groups.GetInt64(row, "Id"));
    }
}

/*
 * Holds one terminal server while it is edited, so that the list stays unchanged until Commit.
 * Attach must run first, because the other methods use Configuration without checking it. Commit
 * changes the list in memory only; the list's own Save writes the database.
 */
#include "TerminalServerData.h"

#include "TerminalServerConfiguration.h"

CTerminalServerData::CTerminalServerData(CServer* server) { Schedule.SetServer(server); }

void CTerminalServerData::Attach(CTerminalServerConfiguration* configuration, int64_t serverId)
{
    Configuration = configuration;
    ServerId = serverId;
    Clear();
    // An id the list does not know means a new server: it gets the list's columns and one row in
    // which just the id is set.
    if (configuration->FindRowById(serverId) < 0) {
        configuration->CopyColumnsTo(*this);
        const int64_t row = AddRows(1);
        SetInt64(row, "Id", serverId);
        ListRow = -1;
    } else {
        configuration->CopyRowTo(*this, serverId);
        ListRow = configuration->FindRowById(serverId);
    }
    Schedule.SetServer(configuration->GetServer());
    Schedule.CopyObjectRows("terminalserver", serverId, configuration->Schedule);
}

void CTerminalServerData::Commit()
{
    if (ListRow < 0)
        Configuration->AppendRows(*this, 0, -1);
    else
        Configuration->UpdateRow(*this, ServerId, 0);
    Configuration->Schedule.MergeChanges(Schedule);
    for (const auto& [column, groups] : LeavingGroups) {
        // A capability that is set again keeps the server in its display clients; a zero or absent
        // column passes them on to the list.
        if (FindColumn(column) && GetInt64(0, column) != 0) continue;
        CTableIdArray& leaving = Configuration->LeavingGroups[ServerId];
        for (int64_t group : groups)
            if (leaving.Find(group) < 0) leaving.Add(group);
    }
}

bool CTerminalServerData::CheckDuplicateAddress(std::string& message) const
{
    return Configuration->CheckDuplicateAddress(*this, ServerId, message);
}

bool CTerminalServerData::Validate(std::string& message) const
{
    return Configuration->Validate(*this, ServerId, message);
}

void CTerminalServerData::FindGroupsContaining(bool skip, const std::string& column, const std::string& value,
                                               CTableIdArray& ids)
{
    Configuration->FindGroupsContaining(skip, ServerId, column, value, ids);
}

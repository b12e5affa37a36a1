/*
 * Keeps the list of terminal servers and their scheduled events together in memory and writes both
 * to the database. A save runs in steps: new servers go in one by one so that their events can
 * take the real ids, then the schedule, then the rest of the list, and after that removed servers
 * are taken out of terminals and display clients. A failure before that last step deletes the
 * servers just inserted and puts their rows back as new. The address and name checks compare an
 * edited copy with the list, while the membership queries ask the server.
 */
#include "TerminalServerConfiguration.h"

#include "ComSqlConn.h"
#include "IPString.h"
#include "IdList.h"
#include "Server.h"
#include "StringEx.h"

namespace {

// An insert the server answered without the new row's id.
constexpr int kNoNewId = -1;

}  // namespace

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

// The schedule keeps its own server pointer, so both are set here; setting just the base's would
// leave the schedule on the previous one.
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
    if (!Server) return kCallFailed;
    // Collected before anything is saved, because the terminals are cleaned up only after the
    // list's save and still need to know which rows were removed.
    const std::vector<int64_t> removed = RemovedIds(Rows);
    // Each new server alone first, for the id its schedule takes; the schedule and the list
    // next; the terminals and display clients only once all of that is in.
    std::vector<CreatedServer> created;
    int rc = InsertNewServers(created);
    bool scheduleSaved = false;
    if (rc == 0) {
        rc = Schedule.Save();
        scheduleSaved = rc == 0;
    }
    if (rc == 0) rc = CConfigurationTable::Save();
    // Whichever step failed, the servers inserted so far are taken back; scheduleSaved tells
    // whether their events have to be deleted too.
    if (rc != 0) {
        TakeBackCreated(created, scheduleSaved);
        return rc;
    }
    // The save already counts as done here: nothing that happens in these two steps changes the 0
    // returned.
    for (int64_t id : removed) RemoveServerFromTerminals(id);
    RemoveServersFromGroups();
    return 0;
}

int CTerminalServerConfiguration::InsertNewServers(std::vector<CreatedServer>& created)
{
    for (int64_t row = 0; row < Rows.GetRowCount(); ++row) {
        if (Rows.GetRowState(row) != CDataColumn::StateAdded) continue;
        const int64_t temporary = Rows.GetInt64(row, KeyColumn);
        CComSqlQuery insert;
        insert.SetSql(Server->GetRowSql(Rows, row, GetTableName(), false));
        CDataTable result;
        // Without its own new id the row would take an earlier insert's id.
        if (const int rc = Server->QueryCode(insert, result); rc != 0) return rc;
        // An insert without a usable id ends the save even though the query returned 0; the row
        // keeps its temporary id and its added state.
        if (result.GetLastInsertRowId() <= 0) return kNoNewId;
        const int64_t id = result.GetLastInsertRowId();
        // The row takes its real key and loses the added state, so the list's own save does not
        // insert it a second time. If the temporary id is -2 and the new one 41, the row and its
        // events move to 41, and the entry made below lets TakeBackCreated move them back to -2.
        Rows.SetInt64(row, KeyColumn, id);
        Rows.ClearRowState(row);
        created.push_back({temporary, id, Schedule.MoveObjectRows(temporary, id)});
    }
    return 0;
}

void CTerminalServerConfiguration::TakeBackCreated(const std::vector<CreatedServer>& created, bool scheduleSaved)
{
    if (created.empty()) return;
    CInt64Array ids;
    for (const CreatedServer& server : created) ids.Add(server.id);
    std::vector<std::string> statements = {"DELETE FROM TerminalServers WHERE " + SqlIdInList("Id", ids)};
    // The object type belongs in the condition because an ObjectId alone could also match the
    // events of another kind of object.
    if (scheduleSaved)
        statements.push_back("DELETE FROM ScheduledEvents WHERE ObjectType = 'terminalserver' AND " +
                             SqlIdInList("ObjectId", ids));
    Server->SqlQueries(statements);
    // The rows go back to their temporary ids, to be inserted again by the next save.
    for (const CreatedServer& server : created) {
        const int64_t row = FindRowById(server.id);
        if (row >= 0) {
            Rows.SetInt64(row, KeyColumn, server.temporary);
            Rows.SetRowState(row, CDataColumn::StateAdded);
        }
        // Only the rows that moved: rows stored under the temporary id before stay as they are.
        Schedule.MoveRows(server.events, server.temporary);
        // After a successful schedule save the events were deleted above, so they are marked as
        // added again for the next save to insert.
        if (!scheduleSaved) continue;
        for (const int64_t event : server.events) Schedule.Rows.SetRowState(event, CDataColumn::StateAdded);
    }
}

void CTerminalServerConfiguration::RemoveServersFromGroups()
{
    if (!Server || LeavingGroups.empty()) return;
    CInt64Array ids;
    // Several servers can leave the same display client, so each client's id goes into the query
    // once.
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
    // The changes gather in the loaded rows: a client with members 3, 7 and 9 that loses 3 and 9
    // is left with 7 and 9 after the first pass and with 7 after the second, and is stored once.
    for (const auto& [server, leaving] : LeavingGroups)
        for (int64_t group : leaving) {
            const int64_t row = groups.FindRowInt64("Id", group);
            // A display client that is gone, or no longer holds the server, is passed over without
            // touching its row.
            if (row < 0) continue;
            CTableIdArray members = ParseIdList(groups.GetString(row, "TerminalServers"));
            if (members.Find(server) < 0) continue;
            members.RemoveValue(server);
            groups.SetString(row, "TerminalServers", members.ToString());
        }
    // The pending removals are dropped only once stored; after a failure they wait for the next
    // save.
    if (Server->SaveTable(groups, "TerminalServerGroups", false) == 0) LeavingGroups.clear();
}

// Display clients are queried only if no terminal uses the server. Without a server connection the
// terminals alone decide.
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
        // The list's own entry for the edited server is skipped, or an unchanged address would
        // count as its own duplicate.
        if (Rows.GetInt64(row, KeyColumn) == id) continue;
        if (!EqualNoCase(Rows.GetString(row, AddressColumn), address)) continue;
        message = "IP Address is already used on server '" + Rows.GetString(row, NameColumn) + "'";
        return true;
    }
    return false;
}

// Stops at the first failed check, so the message names one problem. The duplicate check comes
// before the format check: an empty address that another server also has is reported as already
// used.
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

// When skipped, without a server or after a failed query, ids stays as it was passed in, which the
// caller cannot tell from finding no match.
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

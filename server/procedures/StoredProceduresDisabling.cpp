/*
 * Turns terminal servers, terminals and users on or off in the database and tells connected
 * terminals which servers are off. A terminal server carries its state as a number in its own row.
 * Terminals and users carry it as an attribute row, so switching one object also rewrites the rows
 * of everything below it in its tree. The broadcast is a separate call that reads the server table
 * afresh, so a changed server state has to be stored before it runs. Writes are forwarded to the
 * master.
 */
#include "StoredProcedures.h"

#include "BoundTexts.h"
#include "BrevaneQuery.h"
#include "DBRequests.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "LogFile.h"
#include "ProcedureServices.h"
#include "StringArrayEx.h"

#include <sqlite3.h>

namespace {

// The `Disabled` attribute rows of the object and everything below it, in one batch as the
// system on the master. An id outside the tree (the trees are not built yet) is updated alone.
void SetDisabledAttribute(CDBThread& db, const char* table, const char* keyColumn, CGroupTrees::TreeKind tree,
                          int64_t id, bool enable)
{
    CInt64Array ids;
    GetServerGroupTrees().GetDescendants(tree, id, ids);
    // The object itself is appended after its descendants, so the batch holds at least one
    // statement. Object 3 with 5 and 6 below it gives three updates, for 5, 6 and 3.
    ids.Add(id);
    CStringArrayEx statements;
    for (int64_t i = 0; i < ids.GetSize(); ++i)
    {
        CConstructSql update;
        update.SetTable(table, CConstructSql::StatementUpdate);
        // The stored value is the reverse of the argument: enable true writes "NO" to `Disabled`,
        // enable false writes "YES".
        update.AddSetString("Value", enable ? "NO" : "YES", true);
        update.AddWhereInt64(keyColumn, ids[i], "=", "AND");
        update.AddWhereString("Attribute", "Disabled", "=", "", true);
        statements.Add(update.GetSql());
    }
    const int rc = db.ExecuteQueriesAsSystem(statements, nullptr, kForwardToMaster);
    if (rc != SQLITE_OK) GetLogFile().LogAlways("Setting Disabled of %s %lld failed (SQLite result %d)\n", table,
                                                static_cast<long long>(id), rc);
}

}  // namespace

void CStoredProcedures::SetTerminalServerDisabled(CDBThread& db, int64_t serverId, bool disable,
                                                  const std::string& userName)
{
    CBrevaneQuery update;
    update.SetTable("TerminalServers", CConstructSql::StatementUpdate);
    update.AddSetInt("Disabled", disable ? 1 : 0);
    update.AddWhereInt64("Id", serverId, "=", "");
    update.ForwardToMaster = true;
    update.Execute(db);

    // The event needs the server's name, which the caller does not pass. An id without a row
    // changes nothing in the update above and ends here with a log line and no event.
    CBrevaneQuery select;
    select.SetTable("TerminalServers", CConstructSql::StatementSelect);
    select.AddColumn("id");
    select.AddColumn("Name");
    select.AddWhereInt64("id", serverId, "=", "");
    CDataTable rows;
    if (select.ExecuteInto(db, rows) != SQLITE_OK || rows.GetRowCount() == 0)
    {
        GetLogFile().LogAlways("Terminal server %lld not %s: no such server\n", static_cast<long long>(serverId),
                               disable ? "disabled" : "enabled");
        return;
    }
    GetProcedureServices()->AddEventHistory(
        "System", {"TerminalServer", disable ? "Disable" : "Enable", "terminalserver", serverId,
                   rows.GetString(0, "Name"), userName, disable ? "Terminal Server disabled" : "Terminal Server enabled"});
}

void CStoredProcedures::SetTerminalsDisabled(CDBThread& db, int64_t id, bool enable)
{
    SetDisabledAttribute(db, "Terminals", "TerminalId", CGroupTrees::TerminalTree, id, enable);
}

void CStoredProcedures::SetUsersDisabled(CDBThread& db, int64_t id, bool enable)
{
    SetDisabledAttribute(db, "Users", "UserId", CGroupTrees::UserTree, id, enable);
}

void CStoredProcedures::BroadcastDisabledTerminalServers(CDBThread& db)
{
    CBrevaneQuery servers;
    servers.SetSql("select id, Name, IPAddress, Disabled from TerminalServers");
    CDataTable serverRows;
    // A failed read must end the call here. Going on with no rows would tell the terminals that no
    // server is disabled.
    if (servers.ExecuteInto(db, serverRows) != SQLITE_OK) return;
    CStringArrayEx disabled;
    for (int64_t row = 0; row < serverRows.GetRowCount(); ++row)
        if (serverRows.GetInt64(row, "Disabled") != 0) disabled.Add(serverRows.GetString(row, "IPAddress"));
    // One text with all disabled addresses goes to each terminal. It is sent even when no server
    // is disabled, which is how terminals learn that the last one was enabled again.
    const std::string addresses = disabled.Join();

    CBrevaneQuery terminals;
    // A terminal can have several connections in state UP; distinct gives it one command instead
    // of one per connection.
    terminals.SetSql("select distinct TerminalId from MonitorConnections where State = 'UP'");
    CDataTable terminalRows;
    if (terminals.ExecuteInto(db, terminalRows) != SQLITE_OK) return;
    CStringArrayEx statements;
    CBoundTexts values;
    for (int64_t row = 0; row < terminalRows.GetRowCount(); ++row)
    {
        CConstructSql insert;
        insert.SetTable("TerminalCommands", CConstructSql::StatementInsert);
        insert.AddValueInt64("TermId", terminalRows.GetInt64At(row, 0));
        insert.AddValueString("CmdFunction", "DisableTerminalServer", true);
        // The address list goes through the bound values, one per statement and in statement
        // order, so `values` must stay alive until ExecuteQueries has run.
        insert.AddValueString("Parameter", values.Add(addresses), false);
        insert.AddValueInt64("Permission", kAllRights);
        statements.Add(insert.GetSql());
    }
    if (statements.empty()) return;
    const int rc = db.ExecuteQueries(statements, &values.Get(), nullptr, "System", kAllRights, kForwardToMaster);
    if (rc != SQLITE_OK) GetLogFile().LogAlways("Telling terminals of disabled servers failed (SQLite result %d)\n", rc);
}

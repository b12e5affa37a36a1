/*
 * Turns commands for terminals and virtual objects into rows of the master's TerminalCommands and
 * VMCommands tables. The two insert methods differ in table and column list and share one routine
 * that builds and runs the batch. ExecOnTerminal first works out its targets from the terminal
 * tree and the connection rows, then takes the same path, while ResetTerminalSessions builds its
 * own batch. The statements run with all rights, so the real issuer is stored in the row itself.
 */
#include "StoredProcedures.h"

#include "BoundTexts.h"
#include "BrevaneQuery.h"
#include "DBRequests.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "LogFile.h"
#include "SqlIdList.h"
#include "StringArrayEx.h"

#include <sqlite3.h>

#include <set>
#include <vector>

namespace {

// One column of a command row: how its value reaches the statement, and whether the input must
// have it.
enum class Cell { Id, Text, Blob, Switch };

// The name is both the input column looked up and the table column written. `required` concerns
// the presence of the column, not its cells: an empty text in a required column is still inserted.
struct CommandColumn
{
    const char* name;
    Cell kind;
    bool required;
};

// A blob cell as its bytes, any other cell as its text's bytes.
std::string CellBytes(const CDataTable& input, int64_t row, int64_t column)
{
    if (input.GetColumnTypeAt(column) == CDataColumn::TypeBlob)
        return std::string(input.GetBlobAt(row, column).GetBytes());
    return input.GetStringAt(row, column);
}

// One INSERT per input row, the columns in the given order with the issuer after the first, each
// followed by "select last_insert_rowid()"; all run as the system on the master. Texts are bound;
// blobs go as literals of their hex digits (the bound values that travel to the master carry no
// blobs). The last new row id, or -1 when a required column is missing.
int64_t InsertCommandRows(CDBThread& db, const char* table, const CDataTable& input,
                          const std::vector<CommandColumn>& columns, const std::string& userName, int64_t rightsMask,
                          CDataTable* output)
{
    // Pairs the wanted columns with their index in the input. A missing optional column is left
    // out of the INSERT, so the table's own default applies. A missing required one ends the call
    // before anything is written and leaves `output` as it was.
    std::vector<std::pair<CommandColumn, int64_t>> present;
    for (const CommandColumn& column : columns)
    {
        const int64_t at = input.FindColumnIndex(column.name);
        if (at >= 0)
            present.emplace_back(column, at);
        else if (column.required)
            return -1;
    }

    CStringArrayEx statements;
    // One value list serves the whole batch and is handed over with it, so it has to live outside
    // the row loop.
    CBoundTexts values;
    for (int64_t row = 0; row < input.GetRowCount(); ++row)
    {
        CConstructSql insert;
        insert.SetTable(table, CConstructSql::StatementInsert);
        for (size_t i = 0; i < present.size(); ++i)
        {
            const auto& [column, at] = present[i];
            switch (column.kind)
            {
            case Cell::Id: insert.AddValueInt64(column.name, input.GetInt64At(row, at)); break;
            case Cell::Text: insert.AddValueString(column.name, values.Add(input.GetStringAt(row, at)), false); break;
            case Cell::Blob:
                // An empty blob adds no column, so two rows of the same input can give INSERTs
                // with different column lists.
                if (const std::string bytes = CellBytes(input, row, at); !bytes.empty())
                    insert.AddValueBlob(column.name, bytes);
                break;
            // Any number other than zero is stored as 1, so 5 becomes 1.
            case Cell::Switch: insert.AddValueInt(column.name, input.GetInt64At(row, at) != 0 ? 1 : 0); break;
            }
            // Both callers list a required id column first, so `present` is never empty here and
            // the issuer is written exactly once per row.
            if (i == 0) insert.AddValueString("IssuedBy", values.Add(userName), false);
        }
        insert.AddValueInt64("Permission", rightsMask);
        statements.Add(insert.GetSql());
        statements.Add("select last_insert_rowid()");
    }

    CDataTable result;
    // Without input rows nothing is sent. `result` then stays empty, and `output` gets its column
    // but no rows.
    if (!statements.empty())
    {
        const int rc = db.ExecuteQueries(statements, &values.Get(), &result, "System", kAllRights, kForwardToMaster);
        if (rc != SQLITE_OK) GetLogFile().LogAlways("Writing %s rows failed (SQLite result %d)\n", table, rc);
    }
    if (output)
    {
        output->Clear();
        const int64_t column = output->AddColumn("LastInsertRowId", 3);
        // Turns the first result row on its side: ids 7, 8 and 9 in three columns become three
        // output rows. The row count is tested first because a failed batch may leave no row 0 to
        // read.
        for (int64_t at = 0; result.GetRowCount() > 0 && at < result.GetColumnCount(); ++at)
            output->SetInt64At(output->AddRows(1), column, result.GetInt64At(0, at));
    }
    return result.GetLastInsertRowId();
}

// One command row per terminal: the command text and the issuer with the issuer's rights.
void QueueCommand(CStoredProcedures& procedures, CDBThread& db, const CInt64Array& ids, const std::string& command,
                  const std::string& userName, int64_t rightsMask)
{
    if (ids.GetSize() == 0) return;
    CDataTable commands;
    // These names must match the ones InsertTerminalCommands looks up. TermId is required there,
    // so another spelling would make it return -1 and write nothing.
    const int64_t termId = commands.AddColumn("TermId", 3);
    const int64_t cmd = commands.AddColumn("Cmd", 1);
    for (int64_t i = 0; i < ids.GetSize(); ++i)
    {
        const int64_t row = commands.AddRows(1);
        commands.SetInt64At(row, termId, ids[i]);
        commands.SetStringAt(row, cmd, command);
    }
    procedures.InsertTerminalCommands(db, commands, userName, rightsMask, nullptr);
}

// The `Type` attribute of the terminal or group; nothing without a row.
std::optional<std::string> TerminalType(CDBThread& db, int64_t id)
{
    CBrevaneQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("Value");
    query.AddWhereInt64("TerminalId", id, "=", "AND");
    query.AddWhereString("Attribute", "Type", "=", "", true);
    CDataTable rows;
    // A failed query and a missing row give the same answer, and ExecOnTerminal then queues
    // nothing.
    if (query.ExecuteInto(db, rows) != SQLITE_OK || rows.GetRowCount() == 0) return std::nullopt;
    return rows.GetStringAt(0, 0);
}

// The listed terminals that have a monitor connection row (in the given state when one is named).
std::set<int64_t> ConnectedTerminals(CDBThread& db, const CInt64Array& ids, const char* state)
{
    CBrevaneQuery query;
    query.SetTable("MonitorConnections", CConstructSql::StatementSelect);
    query.AddColumn("TerminalId");
    // The link word is passed only when the state condition follows.
    query.AddWhereClause(SqlIdListCondition("TerminalId", ids), state ? "AND" : "");
    if (state) query.AddWhereString("State", state, "=", "", true);
    CDataTable rows;
    // A set, so a terminal with several connection rows counts once.
    std::set<int64_t> connected;
    // After a failed query no terminal counts as connected, so the command is queued for none of
    // them.
    if (query.ExecuteInto(db, rows) != SQLITE_OK) return connected;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) connected.insert(rows.GetInt64At(row, 0));
    return connected;
}

}  // namespace

// Only TermId has to be present, so a row may carry a command text, a function with parameters, or
// both. `output` may be null when the caller does not need the new ids.
int64_t CStoredProcedures::InsertTerminalCommands(CDBThread& db, const CDataTable& input, const std::string& userName,
                                                  int64_t rightsMask, CDataTable* output)
{
    return InsertCommandRows(db, "TerminalCommands", input,
                             {{"TermId", Cell::Id, true},
                              {"Cmd", Cell::Text, false},
                              {"CmdFunction", Cell::Text, false},
                              {"Parameter", Cell::Text, false},
                              {"Parameter2", Cell::Blob, false},
                              {"WaitForAnswer", Cell::Switch, false}},
                             userName, rightsMask, output);
}

// Stricter than the terminal variant: the command and the object's type and id must be present as
// columns too. The blob here is `Parameter`, while for terminals it is `Parameter2`.
int64_t CStoredProcedures::InsertVirtualObjectCommands(CDBThread& db, const CDataTable& input,
                                                       const std::string& userName, int64_t rightsMask,
                                                       CDataTable* output)
{
    return InsertCommandRows(db, "VMCommands", input,
                             {{"ServerId", Cell::Id, true},
                              {"Command", Cell::Text, true},
                              {"ObjectType", Cell::Text, true},
                              {"ObjectId", Cell::Text, true},
                              {"Parameter", Cell::Blob, false},
                              {"WaitForAnswer", Cell::Switch, false}},
                             userName, rightsMask, output);
}

// Commands go only to terminals with a connection row; for the others they are dropped, not kept
// for later. If group 5 has the descendants 6, 7 and 8 and only 6 and 8 have rows, two commands
// are queued. Any type other than exactly "Terminal" is handled as a group.
void CStoredProcedures::ExecOnTerminal(CDBThread& db, int64_t id, const std::string& command,
                                       const std::string& userName, int64_t rightsMask)
{
    const std::optional<std::string> type = TerminalType(db, id);
    if (!type) return;
    CInt64Array targets;
    if (*type == "Terminal")
    {
        CInt64Array self;
        self.Add(id);
        if (!ConnectedTerminals(db, self, "UP").empty()) targets.Add(id);
    }
    else
    {
        CInt64Array below;
        if (!GetServerGroupTrees().GetDescendants(CGroupTrees::TerminalTree, id, below))
        {
            GetLogFile().LogAlways("Command %s for group %lld not queued: not in the terminal tree\n", command.c_str(),
                                   static_cast<long long>(id));
            return;
        }
        // Leaves before the query, which would otherwise be built from an empty id list.
        if (below.GetSize() == 0) return;
        // Any connection row counts for the members of a group.
        const std::set<int64_t> connected = ConnectedTerminals(db, below, nullptr);
        // Walks the tree's list instead of the set, so the commands are queued in the order the
        // tree gave.
        for (int64_t i = 0; i < below.GetSize(); ++i)
            if (connected.count(below[i])) targets.Add(below[i]);
    }
    QueueCommand(*this, db, targets, command, userName, rightsMask);
}

// Queues a reset for the object and everything below it, without looking at connections. An id the
// tree does not know is logged and nothing is queued.
void CStoredProcedures::ResetTerminalSessions(CDBThread& db, int64_t id, const std::string& userName)
{
    CInt64Array ids;
    if (!GetServerGroupTrees().GetDescendants(CGroupTrees::TerminalTree, id, ids))
    {
        GetLogFile().LogAlways("Session reset for %lld not queued: not in the terminal tree\n",
                               static_cast<long long>(id));
        return;
    }
    // Adds the object itself, so the batch below holds at least one statement even when nothing
    // lies under it.
    ids.Add(id);
    CStringArrayEx statements;
    CBoundTexts values;
    for (int64_t i = 0; i < ids.GetSize(); ++i)
    {
        CConstructSql insert;
        insert.SetTable("TerminalCommands", CConstructSql::StatementInsert);
        insert.AddValueInt64("TermId", ids[i]);
        // The user name travels as a bound value, while the function name is a constant written
        // into the statement.
        insert.AddValueString("IssuedBy", values.Add(userName), false);
        insert.AddValueString("CmdFunction", "ResetTerminalSessions", true);
        statements.Add(insert.GetSql());
    }
    const int rc = db.ExecuteQueries(statements, &values.Get(), nullptr, "System", kAllRights, kForwardToMaster);
    if (rc != SQLITE_OK) GetLogFile().LogAlways("Queueing session resets failed (SQLite result %d)\n", rc);
}

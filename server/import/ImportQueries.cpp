/*
 * Runs the import's SQLite work and turns result codes into a bool, with Reported as the one place
 * where a failure reaches the event log. ReadWholeTable builds a plain SELECT and passes it on to
 * ReadImportRows, which also takes queries built elsewhere.
 */
#include "ImportQueries.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DB_Row.h"
#include "DataTable.h"
#include "EventLog.h"

#include <sqlite3.h>

namespace {

bool Reported(int rc, const char* step, const std::string& tableName, const std::string& error)
{
    if (rc == SQLITE_OK) return true;
    // When no error text came along, SQLite's general wording for the code stands in, so the log
    // line still gives a reason.
    const std::string reason = error.empty() ? std::string(sqlite3_errstr(rc)) : error;
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Import of the old configuration: " + std::string(step) + " table " +
                                                tableName + " failed: " + reason);
    return false;
}

}  // namespace

bool LoadImportSchema(CDBThread& database, CDataTable& table, const std::string& tableName)
{
    int rc = database.LoadTableSchema(table, tableName);
    // A table that does not exist reads as no columns.
    if (rc == SQLITE_OK && table.GetColumnCount() == 0) rc = SQLITE_ERROR;
    return Reported(rc, "reading the columns of", tableName, {});
}

bool ReadImportRows(CDBThread& database, CBrevaneQuery& query, const std::string& tableName, CDataTable& rows)
{
    // Building a query resets it, so user and rights are set here, after the caller built it and
    // right before it runs.
    query.UserName = "System";
    query.RightsMask = kAllRights;
    return Reported(query.ExecuteInto(database, rows), "reading", tableName, query.GetErrorText());
}

bool ReadWholeTable(CDBThread& database, const std::string& tableName, CDataTable& rows)
{
    CBrevaneQuery query;
    query.SetTable(tableName, CConstructSql::StatementSelect);
    return ReadImportRows(database, query, tableName, rows);
}

bool SaveImportTable(CDBThread& database, CDataTable& table, const std::string& tableName, bool writeKeys)
{
    const int rc = database.SaveDataTableChanges(table, tableName, writeKeys, "System", kAllRights, 0);
    return Reported(rc, "saving", tableName, {});
}

int64_t UnrestrictedAccessGroup(const CDataTable& accessGroups)
{
    // The first match in table order wins.
    for (int64_t row = 0; row < accessGroups.GetRowCount(); ++row)
        if (EqualsNoCase(accessGroups.GetString(row, "Name"), "Unrestricted")) return accessGroups.GetInt64(row, "id");
    return 0;
}

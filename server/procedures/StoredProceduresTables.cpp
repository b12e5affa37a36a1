/*
 * Drops a table on a user's request unless the server depends on it. DelTable first asks
 * IsProtectedTable, then runs the statement under the caller's name and rights mask. Success
 * leaves the output as it came; a refusal or a failed statement is logged and answered as an
 * error.
 */
#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "ConstructSql.h"
#include "DBThread.h"
#include "DataTable.h"
#include "LogFile.h"
#include "ProcedureAnswers.h"
#include "RuntimeTables.h"
#include "StringEx.h"

#include <sqlite3.h>

namespace {

// The schema version and the change records keep the server and its partner working; the
// runtime tables are recreated only at the next start.
bool IsProtectedTable(const std::string& table)
{
    // SQLite matches table names without regard to case, so "VERSION" has to be caught here just
    // like "Version".
    for (const char* name : {"Version", "triggerdata", "temptriggerdata"})
        if (EqualNoCase(table, name)) return true;
    for (const RuntimeTableDefinition& runtime : RuntimeTables())
        if (EqualNoCase(table, runtime.table.name)) return true;
    return false;
}

}  // namespace

void CStoredProcedures::DelTable(CDBThread& db, const std::string& table, const std::string& userName,
                                 int64_t rightsMask, CDataTable& output)
{
    if (IsProtectedTable(table))
    {
        GetLogFile().LogAlways("DelTable: %s refused to drop table %s\n", userName.c_str(), table.c_str());
        AnswerError(output, "table " + table + " may not be dropped");
        return;
    }
    CBrevaneQuery query;
    // SQLite cannot bind a table name as a parameter, so it goes into the statement text as a
    // quoted identifier.
    query.SetSql("drop table " + SqlQuoteIdentifier(table));
    query.UserName = userName;
    query.RightsMask = rightsMask;
    if (query.Execute(db) == SQLITE_OK) return;
    GetLogFile().LogAlways("DelTable: dropping table %s for %s failed: %s\n", table.c_str(), userName.c_str(),
                           query.GetErrorText().c_str());
    AnswerError(output, query.GetErrorText());
}

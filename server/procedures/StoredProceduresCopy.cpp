#include "StoredProcedures.h"

#include "BrevaneQuery.h"
#include "DBRequests.h"
#include "DBThread.h"
#include "DataTable.h"
#include "LogFile.h"
#include "StringEx.h"

#include <sqlite3.h>

namespace {

// The source's parent, or nothing when the source has no tree row.
std::optional<int64_t> SourceParent(CDBThread& db, int64_t sourceId)
{
    CBrevaneQuery query;
    query.SetTable("Tree", CConstructSql::StatementSelect);
    query.AddColumn("ParentId");
    query.AddWhereInt64("TerminalId", sourceId, "=", "AND");
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK || rows.GetRowCount() == 0) return std::nullopt;
    return rows.GetInt64At(0, 0);
}

// A new tree row below the parent, made on the master first; its id, or nothing.
std::optional<int64_t> InsertTreeRow(CDBThread& db, int64_t parentId)
{
    CBrevaneQuery query;
    query.SetTable("Tree", CConstructSql::StatementInsert);
    query.AddValueInt64("ParentId", parentId);
    query.ForwardToMaster = true;
    CDataTable result;
    const int rc = query.ExecuteInto(db, result);
    if (rc != SQLITE_OK || result.GetLastInsertRowId() <= 0)
    {
        GetLogFile().LogAlways("Copying a terminal: no tree row could be made (%d %s)\n", rc,
                               query.GetErrorText().c_str());
        return std::nullopt;
    }
    return result.GetLastInsertRowId();
}

void RemoveTreeRow(CDBThread& db, int64_t terminalId)
{
    CBrevaneQuery query;
    query.SetTable("Tree", CConstructSql::StatementDelete);
    query.AddWhereInt64("TerminalId", terminalId, "=", "AND");
    query.ForwardToMaster = true;
    query.Execute(db);
}

// The value of every row whose attribute is the name, in any letter case.
void ReplaceAttribute(CDataTable& rows, const char* attribute, const std::string& value)
{
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (EqualNoCase(rows.GetString(row, "Attribute"), attribute)) rows.SetString(row, "Value", value);
}

}  // namespace

void CStoredProcedures::DuplicateTerminal(CDBThread& db, int64_t sourceId, const std::string& newName,
                                          const std::string& newMac, const std::string& newModel, CDataTable& result)
{
    const std::optional<int64_t> parentId = SourceParent(db, sourceId);
    if (!parentId) return;
    const std::optional<int64_t> newId = InsertTreeRow(db, *parentId);
    if (!newId) return;

    CBrevaneQuery query;
    query.SetTable("Terminals", CConstructSql::StatementSelect);
    query.AddColumn("*");
    query.AddWhereInt64("TerminalId", sourceId, "=", "AND");
    query.AddOrderBy("id", "ASC");
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK) rows.Clear();

    // With `id` as the key the rows are inserted without it, so they get new row ids.
    rows.AddKeyColumn("id");
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) rows.SetInt64(row, "TerminalId", *newId);
    ReplaceAttribute(rows, "Mac", newMac);
    ReplaceAttribute(rows, "Name", newName);
    ReplaceAttribute(rows, "Model", newModel);
    ReplaceAttribute(rows, "Username", newName);
    ReplaceAttribute(rows, "Password", "");
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) rows.SetRowState(row, 2);

    if (rows.GetRowCount() > 0)
    {
        const int rc = db.SaveDataTableChanges(rows, "Terminals", false, "System", kAllRights, kForwardToMaster);
        if (rc != SQLITE_OK)
        {
            // A terminal without its attributes would boot as nothing: take the tree row back.
            GetLogFile().LogAlways("Copying terminal %lld: its attributes could not be stored (%d)\n",
                                   static_cast<long long>(sourceId), rc);
            RemoveTreeRow(db, *newId);
            return;
        }
    }

    result.Clear();
    const int64_t column = result.AddColumn("Id", 3);
    result.SetInt64At(result.AddRows(1), column, *newId);
}

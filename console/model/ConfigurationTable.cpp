/*
 * Holds an editable copy of one server table and passes loading, saving and locking on to the
 * server object, which it does not own. Edits touch only the local rows; they reach the server
 * when Save sends the collected changes. Rows are addressed by the id in KeyColumn, and every
 * lookup by id goes through FindRowById. The free functions do the same save and bookkeeping for
 * tables that are held elsewhere. The table name lives in the query, so it must be set before
 * loading, saving or locking.
 */
#include "ConfigurationTable.h"

#include "Server.h"
#include "StringEx.h"

#include <algorithm>
#include <variant>

CConfigurationTable::CConfigurationTable(CServer* server) : Server(server) {}

void CConfigurationTable::SetTableName(const std::string& name)
{
    Query.SetTable(name, CConstructSql::StatementSelect);
}

std::string CConfigurationTable::GetTableName() const
{
    return Query.GetTableCount() > 0 ? Query.GetTable(0) : std::string();
}

void CConfigurationTable::Load()
{
    if (!Server) return;
    // Query is a public member and may have been left with another statement type; loading needs a
    // SELECT.
    Query.SetStatementType(CConstructSql::StatementSelect);
    Server->Query(Query, Rows);
    // Keys first: only removed values of key columns are remembered for the save.
    Server->ApplyTableSchema(Rows, GetTableName());
}

std::vector<int64_t> RemovedIds(const CDataTable& rows)
{
    if (rows.GetKeyColumnCount() == 0) return {};
    // Index 0 is the first key column. The variant yields null here when that key is not a 64-bit
    // integer, and the ids are copied out so that the result does not depend on the table's own
    // array.
    const CRemovedValues removed = rows.GetDeletedKeysAt(0);
    const auto* ids = std::get_if<const CInt64Array*>(&removed);
    if (!ids || !*ids) return {};
    return std::vector<int64_t>((*ids)->begin(), (*ids)->end());
}

void ForgetSavedChanges(CDataTable& rows)
{
    CDataTable saved;
    rows.CopyStructureTo(saved);
    saved.AppendRows(rows, 0, rows.GetRowCount());
    saved.AcceptChanges();
    rows = std::move(saved);
}

int SaveChangedRows(CServer* server, CDataTable& rows, const std::string& tableName)
{
    if (!server || !server->IsConnected()) return kCallFailed;
    const int rc = server->SaveTable(rows, tableName, false);
    // The rows are carried over as they stand, so a row made by AddNewRow keeps its negative id
    // until the table is loaded again.
    if (rc == 0) ForgetSavedChanges(rows);
    return rc;
}

int CConfigurationTable::Save() { return SaveChangedRows(Server, Rows, GetTableName()); }

int CConfigurationTable::LoadSchema()
{
    if (!Server) return kCallFailed;
    return Server->LoadTableSchema(Rows, GetTableName());
}

bool CConfigurationTable::Lock(int64_t id, bool force)
{
    bool locked = false;
    // True needs both a call that succeeded and the flag it filled in; the flag is read last
    // because && evaluates from left to right.
    return Server && Server->Lock(GetTableName(), id, locked, force) && locked;
}

bool CConfigurationTable::Unlock(int64_t id)
{
    bool done = false;
    return Server && Server->Unlock(GetTableName(), id, done, false) && done;
}

bool CConfigurationTable::UnlockAll(bool force)
{
    bool done = false;
    return Server && Server->UnlockTable(GetTableName(), done, force) && done;
}

int CConfigurationTable::IsLocked(int64_t id)
{
    if (!Server) return -1;
    return Server->IsLocked(GetTableName(), id) ? 1 : 0;
}

int64_t CConfigurationTable::AddNewRow()
{
    const int64_t row = Rows.AddRows(1);
    // The counter steps down after use: the first new row gets -1 and leaves -2 for the next, so
    // an id is not handed out twice, even after its row was deleted.
    const int64_t id = NextTemporaryId--;
    Rows.SetInt64(row, KeyColumn, id);
    return id;
}

int CConfigurationTable::DeleteRow(int64_t id)
{
    const int64_t row = FindRowById(id);
    if (row < 0) return -1;
    Rows.RemoveRows(row, 1);
    return 0;
}

void CConfigurationTable::DeleteRowAt(int64_t row) { Rows.RemoveRows(row, 1); }

void CConfigurationTable::DeleteRowsByValue(const std::string& column, int64_t value)
{
    // The matches are collected first and removed as one list, so no removal shifts the row
    // numbers still to be handled.
    CTableRowArray rows;
    Rows.FindRowsInt64(column, value, rows, -1);
    Rows.RemoveRowList(rows);
}

int CConfigurationTable::UpdateRow(const CDataTable& source, int64_t id, int64_t sourceRow)
{
    const int64_t row = FindRowById(id);
    if (row < 0) return -1;
    Rows.CopyRows(source, sourceRow, row, 1);
    return 0;
}

void CConfigurationTable::AppendRows(const CDataTable& source, int64_t firstRow, int64_t count)
{
    // Clamps the request to the rows that exist. With 10 source rows, firstRow 7 and count 5,
    // three are available and three are appended; count -1 also gives three, and firstRow 10 gives
    // none.
    const int64_t available = source.GetRowCount() - firstRow;
    if (firstRow < 0 || available <= 0) return;
    Rows.AppendRows(source, firstRow, count < 0 ? available : std::min(count, available));
}

void CConfigurationTable::CopyColumnsTo(CDataTable& destination) const { Rows.CopyStructureTo(destination); }

int64_t CConfigurationTable::CopyRowTo(CDataTable& destination, int64_t id) const
{
    CopyColumnsTo(destination);
    const int64_t row = destination.AddRows(1);
    // The result is ignored: with an unknown id the new row stays unfilled, and its number is
    // returned all the same.
    CopyRowInto(destination, id, row);
    return row;
}

int CConfigurationTable::CopyRowInto(CDataTable& destination, int64_t id, int64_t destinationRow) const
{
    const int64_t row = FindRowById(id);
    if (row < 0) return -1;
    destination.CopyRows(Rows, row, destinationRow, 1);
    return 0;
}

int64_t FindAttributeRow(const CDataTable& table, const std::string& attribute)
{
    const int64_t position = table.FindColumnIndex("Attribute");
    if (position < 0) return -1;
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
        if (EqualNoCase(table.GetStringAt(row, position), attribute)) return row;
    return -1;
}

void MarkAllAdded(CDataTable& table)
{
    // A table without columns has no shape to save, so its rows are left unmarked.
    if (table.GetColumnCount() == 0) return;
    for (int64_t row = 0; row < table.GetRowCount(); ++row) table.SetRowState(row, 2);
}

#pragma once
// The rows of one server table that the console edits: loaded with the query, changed in place
// and written back as one batch. New rows get temporary ids (-1, -2, ...) that only link the
// console's own rows; a save inserts them without their keys, so the database gives the real ids.
#include "ComSqlQuery.h"
#include "DataTable.h"

#include <cstdint>
#include <string>
#include <vector>

class CServer;

class CConfigurationTable
{
public:
    explicit CConfigurationTable(CServer* server = nullptr);
    virtual ~CConfigurationTable() = default;

    void SetServer(CServer* server) { Server = server; }
    CServer* GetServer() const { return Server; }
    void SetTableName(const std::string& name);
    std::string GetTableName() const;

    void Load();
    // 0 when the server took the batch (or nothing changed); else the server's code, or -1000
    // without a connection. The change marks stay after a failure, so a retry sends them again.
    int Save();
    int LoadSchema();

    bool Lock(int64_t id, bool force);
    bool Unlock(int64_t id);
    bool UnlockAll(bool force);
    // -1 without a server, else whether a `Locks` row names the object.
    int IsLocked(int64_t id);

    int64_t AddNewRow();
    int DeleteRow(int64_t id);
    void DeleteRowAt(int64_t row);
    void DeleteRowsByValue(const std::string& column, int64_t value);
    int UpdateRow(const CDataTable& source, int64_t id, int64_t sourceRow);
    // A negative count takes every row from the first on.
    void AppendRows(const CDataTable& source, int64_t firstRow, int64_t count);
    void CopyColumnsTo(CDataTable& destination) const;
    int64_t CopyRowTo(CDataTable& destination, int64_t id) const;
    int CopyRowInto(CDataTable& destination, int64_t id, int64_t destinationRow) const;
    // The row whose key column holds the id, or -1.
    int64_t FindRowById(int64_t id) const { return Rows.FindRowInt64(KeyColumn, id); }

    CDataTable Rows;
    CServer* Server = nullptr;
    CComSqlQuery Query;
    std::string KeyColumn = "Id";
    int64_t NextTemporaryId = -1;
};

// The batch of the table's changes without key columns: 0, the server's code, or -1000 without
// a connection; the marks are cleared only when the server took it.
int SaveChangedRows(CServer* server, CDataTable& rows, const std::string& tableName);
// The ids of the rows removed from the table since it was read (its first key column); none
// when that key is no integer.
std::vector<int64_t> RemovedIds(const CDataTable& rows);
// The marks and the removed keys go once the server holds the rows: the table keeps removed key
// values through AcceptChanges, so the rows move to a copy of the shape that has none.
void ForgetSavedChanges(CDataTable& rows);
// The row whose "Attribute" column holds the attribute, ignoring case; -1 when absent.
int64_t FindAttributeRow(const CDataTable& table, const std::string& attribute);
// Every row marked as added, so that a save inserts them all.
void MarkAllAdded(CDataTable& table);

#pragma once
// The import's reads and writes of the configuration database, on its thread, as the user
// "System" with every right and never offered to a synchronisation master. A failed step writes
// an event-log error naming the table and SQLite's error; the caller goes on with the next one.
#include <cstdint>
#include <string>

class CBrevaneQuery;
class CDataTable;
class CDBThread;

// The table's columns and defaults, no rows.
bool LoadImportSchema(CDBThread& database, CDataTable& table, const std::string& tableName);
// Runs the built SELECT on `tableName`; the query is reset first by its builder.
bool ReadImportRows(CDBThread& database, CBrevaneQuery& query, const std::string& tableName, CDataTable& rows);
bool ReadWholeTable(CDBThread& database, const std::string& tableName, CDataTable& rows);
// Writes the table's changes in one transaction.
bool SaveImportTable(CDBThread& database, CDataTable& table, const std::string& tableName, bool writeKeys);
// The id of the access group "Unrestricted" (any case) in the table read whole; 0 without it.
int64_t UnrestrictedAccessGroup(const CDataTable& accessGroups);

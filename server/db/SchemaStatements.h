#pragma once
// Plain statements on a raw connection handle, as the schema upgrades use them: their results are
// checked, and they run inside the upgrade's own transaction.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs the text (one or more statements); SQLite's result code.
int RunSql(sqlite3* db, const std::string& sql);

// An ALTER TABLE ... ADD COLUMN; a column the table has already counts as added.
int RunAddColumn(sqlite3* db, const std::string& sql);

// Runs `work` inside one transaction: committed when it returns 0, else rolled back and its
// result returned.
int RunInTransaction(sqlite3* db, const std::function<int()>& work);

// Every result row as 64-bit integers, one per column; SQLite's result code.
int ReadInt64Rows(sqlite3* db, const std::string& sql, std::vector<std::vector<int64_t>>& rows);
// The first column of every result row.
int ReadInt64Column(sqlite3* db, const std::string& sql, std::vector<int64_t>& values);

// True when the schema `schema` ("main", "temp" or an attached name) holds a table of that name,
// compared without regard to case.
bool SchemaHasTable(sqlite3* db, const std::string& schema, const std::string& table);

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
// A CREATE of the main schema's object `name` of kind `type` ("table", "trigger"); when an object
// of that name and kind exists already (an interrupted upgrade left it), it counts as created.
// An object of another kind in the way is a failure.
int RunCreate(sqlite3* db, const std::string& sql, const std::string& type, const std::string& name);

// PRAGMA quick_check of the main schema: SQLITE_OK when it finds nothing wrong, else SQLITE_CORRUPT
// (or the failure of the check itself) with the first problem in `problem`.
int QuickCheck(sqlite3* db, std::string& problem);

// SQLite writes its main file in whole pages only; a shorter last page means the file was cut (a
// copy, a disk or a crash), and SQLite would read the missing bytes as zeros. SQLITE_CORRUPT with
// the sizes in `problem` when the main file's size is not a whole number of the pages its header
// gives; SQLITE_OK for an empty file and for one without a database header.
int CheckWholePages(sqlite3* db, std::string& problem);

// Runs `work` inside one transaction: committed when it returns 0, else rolled back and its
// result returned, with SQLite's text for the failure (read before the rollback) in errorText.
int RunInTransaction(sqlite3* db, const std::function<int()>& work, std::string& errorText);

// Every result row as 64-bit integers, one per column; SQLite's result code.
int ReadInt64Rows(sqlite3* db, const std::string& sql, std::vector<std::vector<int64_t>>& rows);
// The first column of every result row.
int ReadInt64Column(sqlite3* db, const std::string& sql, std::vector<int64_t>& values);

// True when the schema `schema` ("main", "temp" or an attached name) holds an object of kind
// `type` ("table", "trigger", "index", "view") and that name, compared without regard to case.
bool SchemaHasObject(sqlite3* db, const std::string& schema, const std::string& type, const std::string& name);
bool SchemaHasTable(sqlite3* db, const std::string& schema, const std::string& table);

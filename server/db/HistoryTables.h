#pragma once
// The schema of the history database: measurements and the event log, beside the change table
// and the version row.
#include "PersistentTables.h"

#include <sqlite3.h>

#include <vector>

// The text that fetches and clears the history database's change records.
inline constexpr const char* kHistoryFetchSql = "Select * from triggerdata;delete from triggerdata;";

// HistoricalData and EventHistory, in creation order.
const std::vector<TableDefinition>& HistoryTables();

// Creates the change table, the version row (current version) and the history tables in one
// transaction; a statement that fails is skipped. Always 0.
int CreateHistoryTables(sqlite3* db);

// Brings a history database of version 1-8 to the current version in one transaction: version 1
// gains EventHistory.Severity (a column already there counts as done). On any other failure the
// file keeps its old version and the SQLite code is returned.
int UpgradeHistory(sqlite3* db, int storedVersion);

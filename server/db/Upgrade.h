#pragma once
// Brings a configuration database of an older schema version to the current one.
#include <sqlite3.h>

inline constexpr int kSchemaVersion = 9;

// Runs every upgrade step from the stored version (1-8) on, in order, then stores the current
// version, all in one transaction. An ALTER that adds a column the table has already counts as
// done; any other failure rolls everything back, so the file keeps its old version and rows, and
// its SQLite code is returned. Runs before the authorizer is installed.
int UpgradeConfiguration(sqlite3* db, int storedVersion);

#pragma once
// The runtime tables of the configuration database: TEMP tables of the connection that hold the
// server's live state. They are created empty at every open and vanish with the connection; their
// change triggers write into "temptriggerdata".
#include "PersistentTables.h"

#include <sqlite3.h>

#include <string>
#include <vector>

struct RuntimeTableDefinition {
    TableDefinition table;
    std::string index;  // statement run right after the table; empty: none
};

// In creation order; "temptriggerdata" comes first.
const std::vector<RuntimeTableDefinition>& RuntimeTables();

// Creates every runtime table with its triggers and index on the connection, in one transaction.
// A statement that fails leaves its object as it was and the rest still run. Always 0.
int CreateRuntimeTables(sqlite3* db);

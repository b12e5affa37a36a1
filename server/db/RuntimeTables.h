#pragma once
// The runtime tables of the configuration database: TEMP tables of the connection that hold the
// server's live state. CBVDB::CreateRuntimeTables creates them empty at every open, with their
// change triggers into "temptriggerdata" and their indexes; they vanish with the connection.
#include "PersistentTables.h"

#include <string>
#include <vector>

struct RuntimeTableDefinition {
    TableDefinition table;
    std::string index;  // statement run right after the table; empty: none
};

// In creation order; "temptriggerdata" comes first.
const std::vector<RuntimeTableDefinition>& RuntimeTables();

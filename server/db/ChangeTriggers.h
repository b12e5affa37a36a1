#pragma once
// The three triggers that record every insert, update and delete of a tracked table as a row of a
// change-record table ("triggerdata" or "temptriggerdata").
#include <string>
#include <vector>

struct TriggerDefinition {
    std::string name;
    std::string event;
    std::string table;
    std::string body;  // without the final ";"
};

// Insert, update and delete trigger of `table`, in that order. Only the first four tracked columns
// are recorded; their names are recorded exactly as given (brackets included).
std::vector<TriggerDefinition> ChangeTriggers(const std::string& table, const std::string& changeTable,
                                              const std::vector<std::string>& trackedColumns, int global);

#pragma once
// The persistent tables of the configuration database, kept as data so that creating them is a
// loop over definitions.
#include <optional>
#include <string>
#include <vector>

struct ColumnDefinition {
    std::string name;
    std::string type;
    std::string constraint;  // empty: the column is declared with its type alone
};

// The change triggers a table gets: the flag its records carry and the columns whose names and
// values each record holds (at most four, spelled exactly as recorded).
struct ChangeTracking {
    int global;
    std::vector<std::string> columns;
};

struct TableDefinition {
    std::string name;
    std::vector<ColumnDefinition> columns;
    std::string tableConstraint;  // empty: none
    std::optional<ChangeTracking> tracking;
};

// The change-record table: the persistent "triggerdata" and the runtime "temptriggerdata" share it.
std::vector<ColumnDefinition> ChangeRecordColumns();

// Tables of a new configuration database, in creation order: the change table and Version come
// first, then the Version row is written, then the configuration tables, then the camera and
// VMware groups.
const std::vector<TableDefinition>& LeadingTables();
const std::vector<TableDefinition>& ConfigurationTables();
const std::vector<TableDefinition>& CameraTables();
const std::vector<TableDefinition>& VMWareTables();

// Indexes of the stored tables. The schema version does not count them: a file of the current
// version that lacks one gets it when it is opened.
struct IndexDefinition {
    std::string name;
    std::string sql;
};
const std::vector<IndexDefinition>& PersistentIndexes();

// Built-in rows the server core adds at start-up.
struct PropertyDefault {
    std::string property;
    std::string value;
};
struct GroupRightsDefault {
    std::string groupName;
    long long permissions;
};
const std::vector<PropertyDefault>& DefaultSystemConfig();
const std::vector<std::string>& DefaultAccessGroups();  // each with SystemGroup 1
const std::vector<GroupRightsDefault>& DefaultGroupRights();  // for a newly created database

/*
 * Describes the history database's tables as data, creates them in a new file and upgrades an
 * older one. The two paths treat failure differently: creation carries on past a failed statement,
 * while an upgrade step returns its code to RunInTransaction at once.
 */
#include "HistoryTables.h"

#include "SchemaStatements.h"
#include "Upgrade.h"

#include <string>

namespace {

std::string StoreVersionSql()
{
    return "REPLACE INTO version ([Version]) VALUES (" + std::to_string(kSchemaVersion) + ");";
}

int UpgradeSteps(sqlite3* db, int storedVersion)
{
    // Only version 1 lacks the column; later versions just get the new number. A failure returns
    // before the UPDATE, so the new version is not recorded without the column.
    if (storedVersion == 1) {
        if (const int rc = RunAddColumn(db, "alter table EventHistory add column Severity string"); rc != SQLITE_OK)
            return rc;
    }
    return RunSql(db, "UPDATE version SET [Version]=" + std::to_string(kSchemaVersion) + ";");
}

}  // namespace

const std::vector<TableDefinition>& HistoryTables()
{
    // As an integer primary key, the id of EventHistory is SQLite's rowid, so the row-id window of
    // PurgeStatement runs over event ids there. HistoricalData has no change tracking.
    static const std::vector<TableDefinition> tables = {
        {"HistoricalData",
         {{"Parameter", "text", ""},
          {"GroupId", "integer", ""},
          {"Machine", "text", ""},
          {"Value", "real", ""},
          {"StringValue", "text", ""},
          {"Timestamp", "integer", ""}},
         "",
         std::nullopt},
        {"EventHistory",
         {{"id", "integer", "primary key default 0"},
          {"Parameter", "text", ""},
          {"Value", "text", ""},
          {"ObjectType", "text", ""},
          {"ObjectId", "integer", ""},
          {"ObjectName", "text", ""},
          {"Description", "text", ""},
          {"User", "text", ""},
          {"Severity", "text", ""},
          {"Timestamp", "integer", ""}},
         "",
         ChangeTracking{0, {"id", "ObjectType", "ObjectId"}}},
    };
    return tables;
}

int CreateHistoryTables(sqlite3* db)
{
    RunSql(db, "Begin transaction;");
    for (const TableDefinition& table : LeadingTables()) CreateDefinedTable(db, table, "triggerdata", false);
    RunSql(db, StoreVersionSql());
    for (const TableDefinition& table : HistoryTables()) CreateDefinedTable(db, table, "triggerdata", false);
    RunSql(db, "End transaction;");
    return 0;
}

int UpgradeHistory(sqlite3* db, int storedVersion)
{
    // A file already at the current version, or a newer one, is refused before any statement runs.
    if (storedVersion < 1 || storedVersion >= kSchemaVersion) return SQLITE_MISUSE;
    return RunInTransaction(db, [&] { return UpgradeSteps(db, storedVersion); });
}

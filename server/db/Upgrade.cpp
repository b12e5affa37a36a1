#include "BVDB.h"
#include "ConstructSql.h"
#include "PersistentTables.h"
#include "SchemaStatements.h"
#include "SqlCreateTable.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Attribute {
    const char* name;
    const char* type;
    const char* value;
};

// Stops a step at its first failure.
#define RETURN_ON_FAILURE(expression)                                   \
    do {                                                                \
        if (const int rc_ = (expression); rc_ != SQLITE_OK) return rc_; \
    } while (false)

int AlterAll(CBVDB& db, const std::vector<std::string>& statements)
{
    for (const std::string& sql : statements) RETURN_ON_FAILURE(RunAddColumn(db.GetHandle(), sql));
    return SQLITE_OK;
}

int RunAll(CBVDB& db, const std::vector<std::string>& statements)
{
    for (const std::string& sql : statements) RETURN_ON_FAILURE(RunSql(db.GetHandle(), sql));
    return SQLITE_OK;
}

int DistinctIds(CBVDB& db, const char* table, const char* column, std::vector<int64_t>& ids)
{
    CConstructSql sql;
    sql.SetTable(table, CConstructSql::StatementSelect);
    sql.SetDistinct(true);
    sql.AddColumn(column);
    return ReadInt64Column(db.GetHandle(), sql.GetSql(), ids);
}

int AddTerminalAttributes(CBVDB& db, const std::vector<Attribute>& attributes)
{
    std::vector<int64_t> ids;
    RETURN_ON_FAILURE(DistinctIds(db, "Terminals", "TerminalId", ids));
    std::vector<std::string> statements;
    for (int64_t id : ids)
        for (const Attribute& a : attributes) CBVDB::AddTerminalAttributeSql(statements, id, a.name, a.type, a.value, false);
    return RunAll(db, statements);
}

TableDefinition Definition(const std::string& name)
{
    for (const auto* group : {&ConfigurationTables(), &CameraTables(), &VMWareTables()})
        for (const TableDefinition& table : *group)
            if (table.name == name) return table;
    throw std::logic_error("no table definition " + name);
}

int CreateTriggers(CBVDB& db, const CSqlCreateTable& builder)
{
    for (const CSqlCreateTable::Trigger& trigger : builder.GetTriggers())
        RETURN_ON_FAILURE(RunCreate(db.GetHandle(), CSqlCreateTable::TriggerSql(trigger), "trigger", trigger.name));
    return SQLITE_OK;
}

// Tables and triggers that an interrupted upgrade of an older server left count as created.
int CreateTables(CBVDB& db, const std::vector<TableDefinition>& tables)
{
    CSqlCreateTable builder(false);
    for (const TableDefinition& table : tables) {
        CBVDB::DefineTable(table, "triggerdata", false, builder);
        RETURN_ON_FAILURE(RunCreate(db.GetHandle(), builder.GetSql(), "table", table.name));
        RETURN_ON_FAILURE(CreateTriggers(db, builder));
    }
    return SQLITE_OK;
}

// A missing trigger is no failure: the point is that none of the old ones is left.
int RecreateChangeTriggers(CBVDB& db, const std::string& table, const std::vector<std::string>& tracked)
{
    db.DropChangeTriggers(table);
    CSqlCreateTable builder(false);
    CBVDB::CreateChangeTriggers(table, "triggerdata", builder, tracked, 0);
    return CreateTriggers(db, builder);
}

int InsertProperty(CBVDB& db, const char* property, const char* value)
{
    CConstructSql sql;
    sql.SetTable("SystemConfig", CConstructSql::StatementInsert);
    sql.SetConflictAction("IGNORE");
    sql.AddValueString("Property", property, true);
    sql.AddValueString("Value", value, true);
    return RunSql(db.GetHandle(), sql.GetSql());
}

// Rewrites the rights mask of the BrevanePermissions rows that `condition` selects and whose
// mask `change` alters; each test sees the mask the row had before.
template <typename Change>
int ChangeRights(CBVDB& db, const std::string& condition, Change change)
{
    std::vector<std::vector<int64_t>> rows;
    RETURN_ON_FAILURE(ReadInt64Rows(db.GetHandle(), "SELECT [id],[Permissions] FROM BrevanePermissions" + condition, rows));
    for (const std::vector<int64_t>& row : rows) {
        const int64_t changed = change(row[1]);
        if (changed == row[1]) continue;
        CConstructSql sql;
        sql.SetTable("BrevanePermissions", CConstructSql::StatementUpdate);
        sql.AddSetInt64("Permissions", changed);
        sql.AddWhereInt64("id", row[0], "=", "");
        RETURN_ON_FAILURE(RunSql(db.GetHandle(), sql.GetSql()));
    }
    return SQLITE_OK;
}

// Only the row named exactly "Administrators"; another spelling is another group.
int AddAdministratorRights(CBVDB& db, int64_t rights)
{
    return ChangeRights(db, " WHERE [GroupName]='Administrators'", [rights](int64_t p) { return p | rights; });
}

int UpgradeTo2(CBVDB& db)
{
    RETURN_ON_FAILURE(RecreateChangeTriggers(db, "ScheduledEvents", {"objecttype", "objectid"}));
    RETURN_ON_FAILURE(AlterAll(db, {
        "alter table TerminalServerGroups add column DisconnectInBackground int default 0",
        "alter table TerminalServerGroups add column IsMoveable int default 0",
        "alter table ScheduledEvents add column Interval int default 0",
    }));
    RETURN_ON_FAILURE(AddTerminalAttributes(db, {{"ShowStatusMessages", "string", "YES"},
                                                 {"NumberOfMonitors", "integer", "1"}}));
    // Unlike a new database, an upgraded one keeps this automatic id column.
    TableDefinition terminalData = Definition("TerminalData");
    terminalData.columns.insert(terminalData.columns.begin(), {"id", "integer", "primary key default 0"});
    return CreateTables(db, {terminalData});
}

int UpgradeTo3(CBVDB& db)
{
    TableDefinition configurationOverride = Definition("ConfigurationOverride");
    configurationOverride.tracking = ChangeTracking{0, {"ObjectId", "ObjectType"}};
    RETURN_ON_FAILURE(CreateTables(db, {Definition("ArpTable"), configurationOverride, Definition("SystemConfig")}));
    RETURN_ON_FAILURE(InsertProperty(db, "ShadowPort", "5900"));
    RETURN_ON_FAILURE(AlterAll(db, {
        "alter table TerminalServerGroups add column LinkedAppDirectory text",
        "alter table TerminalServerGroups add column ShadowInteractive int default 1",
        "alter table TerminalServerGroups add column AllowTile int default 1",
        "alter table TerminalServerGroups add column ShadowTerminals text default ''",
        "alter table BrevaneConfig add column MaxFirmwarePacketSize int default 1432",
    }));

    struct TilingAttribute {
        Attribute attribute;
        bool forUsers;
    };
    static const TilingAttribute attributes[] = {
        {{"InitialProgramWorkingDir", "string", ""}, false},
        {{"EnableTiling", "string", "NO"}, true},
        {{"TileShowGrid", "string", "YES"}, true},
        {{"TileInactiveTime", "integer", "60"}, true},
        {{"TileHotkeyEnabled", "string", "YES"}, false},
        {{"TileHotkeyCode", "integer", "28"}, false},
        {{"TileHotkeyState", "integer", "4"}, false},
        {{"TileOnGroupSelectorActivation", "string", "NO"}, true},
        {{"TileOnStartup", "string", "NO"}, true},
        {{"TileOnRightClick", "string", "NO"}, true},
        {{"TileWithMainMenu", "string", "NO"}, true},
        {{"TileInteractive", "string", "NO"}, true},
    };
    std::vector<Attribute> terminalAttributes;
    for (const TilingAttribute& a : attributes) terminalAttributes.push_back(a.attribute);
    RETURN_ON_FAILURE(AddTerminalAttributes(db, terminalAttributes));

    std::vector<int64_t> userIds;
    RETURN_ON_FAILURE(DistinctIds(db, "Users", "UserId", userIds));
    std::vector<std::string> statements;
    for (int64_t id : userIds)
        for (const TilingAttribute& a : attributes)
            if (a.forUsers) CBVDB::AddUserAttributeSql(statements, id, a.attribute.name, a.attribute.type, a.attribute.value, false);
    return RunAll(db, statements);
}

int UpgradeTo4(CBVDB& db)
{
    return AddTerminalAttributes(db, {{"MaintainMonitorConnection", "string", "YES"},
                                      {"UseMultipleWindows", "string", "NO"}});
}

int64_t WidenedRights(int64_t p)
{
    int64_t widened = p;
    if (p & 0x20) widened |= 0x900;
    if (p & 0x40) widened |= 0xF040;
    if (p & 0x400) widened |= 0x470400;
    if (p & 0x200) widened |= 0x780200;
    return widened;
}

int UpgradeTo5(CBVDB& db)
{
    RETURN_ON_FAILURE(ChangeRights(db, "", WidenedRights));
    // Later files keep Modules only as a runtime table; an older one may or may not store it.
    if (SchemaHasTable(db.GetHandle(), "main", "Modules"))
        RETURN_ON_FAILURE(RunAddColumn(db.GetHandle(), "alter table Modules add column visibility text"));
    RETURN_ON_FAILURE(RunAddColumn(db.GetHandle(), "alter table TerminalServerGroups add column LinkedAppCommandOptions text"));
    RETURN_ON_FAILURE(InsertProperty(db, "EncryptSync", "YES"));
    return AddTerminalAttributes(db, {{"InitialProgramOptions", "string", ""}});
}

int UpgradeTo6(CBVDB& db) { return AddAdministratorRights(db, 0x1000000); }

int UpgradeTo7(CBVDB& db)
{
    RETURN_ON_FAILURE(CreateTables(db, CameraTables()));
    RETURN_ON_FAILURE(AlterAll(db, {
        "alter table TerminalServerGroups add column TargetWidth int default 1024",
        "alter table TerminalServerGroups add column TargetHeight int default 768",
        "alter table TerminalServerGroups add column UseOverlays int default 0",
    }));
    return AddAdministratorRights(db, 0xE000000);
}

int UpgradeTo8(CBVDB& db)
{
    std::vector<int64_t> ids;
    RETURN_ON_FAILURE(ReadInt64Column(db.GetHandle(), "SELECT [TerminalId] FROM Terminals WHERE [Attribute]='NumberOfScreens'", ids));
    std::vector<std::string> statements;
    for (int64_t id : ids) CBVDB::AddTerminalAttributeSql(statements, id, "VideoPortMapping", "string", "1;2;3;4;5", false);
    return RunAll(db, statements);
}

int UpgradeTo9(CBVDB& db)
{
    RETURN_ON_FAILURE(CreateTables(db, VMWareTables()));
    RETURN_ON_FAILURE(AlterAll(db, {
        "alter table TerminalServers add column HostName text",
        "alter table TerminalServers add column Type text default PhysicalServer",
        "alter table TerminalServers add column VirtualHost text",
        "alter table TerminalServers add column VirtualObjectId text",
        "alter table TerminalServers add column VirtualObjectType text",
        "alter table TerminalServerGroups add column StartVirtualMachines int default 0",
        "alter table TerminalServerGroups add column SuspendVirtualMachines int default 0",
    }));
    RETURN_ON_FAILURE(AddAdministratorRights(db, 0x70000000));
    RETURN_ON_FAILURE(RunAll(db, {"UPDATE TerminalServers SET [Type]='PhysicalServer'",
                                  "UPDATE TerminalServers SET [HostName]=[Name]"}));
    RETURN_ON_FAILURE(RecreateChangeTriggers(db, "ConfigurationOverride", {"ObjectId", "ObjectType"}));

    std::vector<int64_t> ids;
    RETURN_ON_FAILURE(DistinctIds(db, "Cameras", "CameraId", ids));
    std::vector<std::string> statements;
    for (int64_t id : ids) CBVDB::AddCameraAttributeSql(statements, id, "CustomURL", "");
    return RunAll(db, statements);
}

int RunSteps(CBVDB& db, int storedVersion)
{
    using Step = int (*)(CBVDB&);
    static const Step steps[] = {UpgradeTo2, UpgradeTo3, UpgradeTo4, UpgradeTo5,
                                 UpgradeTo6, UpgradeTo7, UpgradeTo8, UpgradeTo9};
    for (int version = storedVersion; version < CBVDB::kSchemaVersion; ++version) RETURN_ON_FAILURE(steps[version - 1](db));
    return RunSql(db.GetHandle(), "UPDATE version SET [Version]=" + std::to_string(CBVDB::kSchemaVersion) + ";");
}

}  // namespace

// Every step from the stored version's on, then the version row, in one transaction: an ALTER
// that adds a column the table has already, and a CREATE of a table or trigger that exists
// already, count as done; any other failure rolls everything back. Runs inside Open, before the
// authorizer is installed.
int CBVDB::Upgrade(int storedVersion, std::string& errorText)
{
    errorText.clear();
    if (storedVersion < 1 || storedVersion >= kSchemaVersion) return SQLITE_MISUSE;
    return RunInTransaction(GetHandle(), [&] { return RunSteps(*this, storedVersion); }, errorText);
}

#include "OldVersionFixtures.h"
#include "PersistentTables.h"
#include "RawDb.h"
#include "Upgrade.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <map>

namespace {

using Snapshot = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

std::vector<std::string> ColumnNames(CRawDb& db, const std::string& table)
{
    std::vector<std::string> names;
    for (const auto& row : db.Rows("pragma main.table_info(\"" + table + "\")")) names.push_back(row[1]);
    return names;
}

std::string DeclaredType(CRawDb& db, const std::string& table, const std::string& column)
{
    for (const auto& row : db.Rows("pragma main.table_info(\"" + table + "\")"))
        if (strcasecmp(row[1].c_str(), column.c_str()) == 0) {
            std::string type = row[2];
            for (char& c : type) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            return type;
        }
    return "<missing>";
}

// Every row of every stored table by table and row id, each cell prefixed with its column.
Snapshot TakeSnapshot(CRawDb& db)
{
    Snapshot snapshot;
    for (const std::string& table : db.Column("select name from main.sqlite_master where type='table'")) {
        const std::vector<std::string> columns = ColumnNames(db, table);
        std::string select = "select rowid";
        for (const std::string& c : columns) select += ",\"" + c + "\"";
        for (const auto& row : db.Rows(select + " from main.\"" + table + "\"")) {
            std::vector<std::string>& cells = snapshot[table][row[0]];
            for (size_t i = 0; i < columns.size(); ++i) cells.push_back(columns[i] + "=" + row[i + 1]);
        }
    }
    return snapshot;
}

class UpgradeChain : public ::testing::Test
{
protected:
    std::string OldFile(int version, bool storedModules = false)
    {
        const std::string path = m_folder.File("v" + std::to_string(version) + (storedModules ? "m" : "") + ".db");
        WriteOldVersionFile(path, version, storedModules);
        return path;
    }

    CTestFolder m_folder;
};

TEST_F(UpgradeChain, EveryOldVersionReachesTheCurrentSchemaKeepingEveryRow)
{
    for (int version = 1; version <= 8; ++version) {
        for (bool storedModules : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (storedModules ? " with Modules" : ""));
            CRawDb db(OldFile(version, storedModules));
            const Snapshot before = TakeSnapshot(db);

            ASSERT_EQ(UpgradeConfiguration(db.Handle(), version), SQLITE_OK) << db.Error();
            EXPECT_EQ(db.Value("select Version from Version"), "9");

            const Snapshot after = TakeSnapshot(db);
            for (const auto& [table, rows] : before) {
                for (const auto& [rowid, cells] : rows) {
                    ASSERT_TRUE(after.at(table).count(rowid)) << table << " lost row " << rowid;
                    const std::vector<std::string>& now = after.at(table).at(rowid);
                    for (size_t i = 0; i < cells.size(); ++i) {
                        // The two values an upgrade changes on purpose.
                        if (table == "BrevanePermissions" && cells[i].rfind("Permissions=", 0) == 0) continue;
                        if (table == "Version") continue;
                        EXPECT_EQ(now[i], cells[i]) << table << " row " << rowid;
                    }
                }
            }

            std::vector<TableDefinition> current = LeadingTables();
            for (const auto* group : {&ConfigurationTables(), &CameraTables(), &VMWareTables()})
                current.insert(current.end(), group->begin(), group->end());
            for (const TableDefinition& table : current) {
                for (const ColumnDefinition& column : table.columns) {
                    EXPECT_NE(DeclaredType(db, table.name, column.name), "<missing>") << table.name << "." << column.name;
                }
            }
            if (storedModules) {
                EXPECT_NE(DeclaredType(db, "Modules", "Visibility"), "<missing>");
            }
        }
    }
}

TEST_F(UpgradeChain, UpgradedFileKeepsTheDeclarationsItsStepsGave)
{
    CRawDb db(OldFile(1));
    ASSERT_EQ(UpgradeConfiguration(db.Handle(), 1), SQLITE_OK) << db.Error();

    EXPECT_EQ(ColumnNames(db, "TerminalData").front(), "id");
    EXPECT_EQ(DeclaredType(db, "TerminalServerGroups", "DisconnectInBackground"), "int");
    EXPECT_EQ(DeclaredType(db, "BrevaneConfig", "MaxFirmwarePacketSize"), "int");
    EXPECT_EQ(DeclaredType(db, "TerminalServers", "VirtualHost"), "text");
    EXPECT_EQ(db.Value("select MaxFirmwarePacketSize from BrevaneConfig"), "1432");
    EXPECT_EQ(db.Value("select ShadowTerminals from TerminalServerGroups"), "");

    // Recreated triggers: ScheduledEvents now records its object, ConfigurationOverride with flag 0.
    ASSERT_EQ(db.Exec("delete from triggerdata; update ScheduledEvents set EventType='off';"
                      "insert into ConfigurationOverride (ObjectId,ObjectType) values (12,'terminal')"),
              SQLITE_OK);
    const auto records = db.Rows("select [table],operation,global,DataColumnName_0,DataColumnValue_0,"
                                 "DataColumnName_1,DataColumnValue_1 from triggerdata order by id");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"ScheduledEvents", "update", "0", "objecttype", "terminal",
                                                     "objectid", "10"}));
    EXPECT_EQ(records[1], (std::vector<std::string>{"ConfigurationOverride", "insert", "0", "ObjectId", "12",
                                                     "ObjectType", "terminal"}));
}

TEST_F(UpgradeChain, WidensGroupRightsAsEachStepSays)
{
    struct Case {
        int version;
        long long administrators, rebooters, creators;
    };
    const Case cases[] = {
        {1, 0x7F78FB63, 0x920, 0x470400}, {4, 0x7F78FB63, 0x920, 0x470400}, {5, 0x7F000263, 0x20, 0x400},
        {6, 0x7E000263, 0x20, 0x400},     {7, 0x70000263, 0x20, 0x400},     {8, 0x70000263, 0x20, 0x400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        CRawDb db(OldFile(c.version));
        ASSERT_EQ(UpgradeConfiguration(db.Handle(), c.version), SQLITE_OK) << db.Error();
        const auto rights = db.Rows("select GroupName, Permissions from BrevanePermissions order by id");
        EXPECT_EQ(rights[0][1], std::to_string(c.administrators));
        EXPECT_EQ(rights[1], (std::vector<std::string>{"administrators", std::to_string(kFixtureOtherCase)}));
        EXPECT_EQ(rights[2][1], std::to_string(c.rebooters));
        EXPECT_EQ(rights[3][1], std::to_string(c.creators));
    }
}

TEST_F(UpgradeChain, AddsAttributeRowsAndPropertiesWithoutOverwritingStoredOnes)
{
    {
        CRawDb db(OldFile(1));
        ASSERT_EQ(UpgradeConfiguration(db.Handle(), 1), SQLITE_OK) << db.Error();
        const std::string terminal = "select Value from Terminals where TerminalId=";
        EXPECT_EQ(db.Value(terminal + "10 and Attribute='ShowStatusMessages'"), "YES");
        EXPECT_EQ(db.Value(terminal + "11 and Attribute='ShowStatusMessages'"), "NO");
        EXPECT_EQ(db.Value(terminal + "11 and Attribute='NumberOfMonitors'"), "1");
        EXPECT_EQ(db.Value(terminal + "11 and Attribute='TileHotkeyCode'"), "28");
        EXPECT_EQ(db.Value(terminal + "11 and Attribute='InitialProgramOptions'"), "");
        EXPECT_EQ(db.Value(terminal + "10 and Attribute='VideoPortMapping'"), "1;2;3;4;5");
        EXPECT_EQ(db.Value(terminal + "11 and Attribute='VideoPortMapping'"), "<none>");
        EXPECT_EQ(db.Value("select Type from Terminals where Attribute='TileInactiveTime' and TerminalId=10"),
                  "integer");
        const std::string user = "select Value from Users where UserId=20 and Attribute=";
        EXPECT_EQ(db.Value(user + "'EnableTiling'"), "YES");
        EXPECT_EQ(db.Value(user + "'TileInactiveTime'"), "60");
        EXPECT_EQ(db.Value(user + "'TileHotkeyCode'"), "<none>");
        EXPECT_EQ(db.Rows("select * from SystemConfig order by Property"),
                  (std::vector<std::vector<std::string>>{{"EncryptSync", "YES"}, {"ShadowPort", "5900"}}));
    }
    {
        CRawDb db(OldFile(3));
        ASSERT_EQ(UpgradeConfiguration(db.Handle(), 3), SQLITE_OK) << db.Error();
        EXPECT_EQ(db.Rows("select * from SystemConfig order by Property"),
                  (std::vector<std::vector<std::string>>{{"EncryptSync", "NO"}, {"ShadowPort", "5901"}}));
    }
    {
        CRawDb db(OldFile(8));
        ASSERT_EQ(UpgradeConfiguration(db.Handle(), 8), SQLITE_OK) << db.Error();
        EXPECT_EQ(db.Rows("select Name, HostName, Type from TerminalServers order by id"),
                  (std::vector<std::vector<std::string>>{{"ts-one", "ts-one", "PhysicalServer"},
                                                         {"ts-two", "ts-two", "PhysicalServer"}}));
        EXPECT_EQ(db.Value("select Value from Cameras where CameraId=30 and Attribute='CustomURL'"), "");
        EXPECT_EQ(db.Value("select count(*) from Terminals where Attribute='VideoPortMapping'"), "0");
    }
}

TEST_F(UpgradeChain, ColumnsAlreadyPresentDoNotStopIt)
{
    const struct {
        int version;
        const char* alter;
    } cases[] = {
        {1, "alter table TerminalServerGroups add column IsMoveable int default 0"},
        {4, "alter table TerminalServerGroups add column LinkedAppCommandOptions text"},
        {8, "alter table TerminalServers add column HostName text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alter);
        CRawDb db(OldFile(c.version));
        ASSERT_EQ(db.Exec(c.alter), SQLITE_OK);
        EXPECT_EQ(UpgradeConfiguration(db.Handle(), c.version), SQLITE_OK) << db.Error();
        EXPECT_EQ(db.Value("select Version from Version"), "9");
    }
}

TEST_F(UpgradeChain, FailedStepLeavesTheFileAsItWas)
{
    CRawDb db(OldFile(1));
    // A table that version 2 creates is in the way.
    ASSERT_EQ(db.Exec("create table TerminalData (x)"), SQLITE_OK);
    const Snapshot before = TakeSnapshot(db);
    const auto schemaBefore = db.Rows("select type, name, sql from sqlite_master order by name");

    EXPECT_NE(UpgradeConfiguration(db.Handle(), 1), SQLITE_OK);
    EXPECT_EQ(db.Value("select Version from Version"), "1");
    EXPECT_EQ(TakeSnapshot(db), before);
    EXPECT_EQ(db.Rows("select type, name, sql from sqlite_master order by name"), schemaBefore);
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
}

TEST_F(UpgradeChain, RefusesVersionsOutsideTheChain)
{
    CRawDb db(OldFile(8));
    for (int version : {0, 9, 10}) EXPECT_EQ(UpgradeConfiguration(db.Handle(), version), SQLITE_MISUSE);
    EXPECT_EQ(db.Value("select Version from Version"), "8");
}

}  // namespace

/*
 * Opens database files of older schema versions, and current, cut or damaged ones, through CBVDB
 * or CBVHistDB and checks the file that results. The usual path is to write a file into the
 * fixture's folder, open and close it as the server's database, then read it back through
 * CPlainDb. Successful upgrades must end at version 9 with the stored rows kept; refused opens
 * must leave no handle, give an error text and leave the bytes unchanged. Connections are closed
 * between these stages, so that each one works on a finished file.
 */
#include "BVDB.h"
#include "BVHistDB.h"
#include "OldVersionFixtures.h"
#include "PersistentTables.h"
#include "RawDb.h"
#include "SqlCreateTable.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using Snapshot = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// Field 1 of a table_info row is the column name, and rows come in declaration order, which the
// snapshot comparison relies on. A table that does not exist gives no rows and so an empty list.
std::vector<std::string> ColumnNames(sqlite3* db, const std::string& table)
{
    std::vector<std::string> names;
    for (const auto& row : ReadRows(db, "pragma main.table_info(\"" + table + "\")")) names.push_back(row[1]);
    return names;
}

// Matches the column without regard to case, as SQLite does, and returns the type in lower case. A
// column declared without a type gives an empty string, which stays distinct from the marker for
// an absent column.
std::string DeclaredType(sqlite3* db, const std::string& table, const std::string& column)
{
    for (const auto& row : ReadRows(db, "pragma main.table_info(\"" + table + "\")"))
        if (strcasecmp(row[1].c_str(), column.c_str()) == 0) {
            std::string type = row[2];
            for (char& c : type) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            return type;
        }
    return "<missing>";
}

// Every row of every stored table by table and row id, each cell prefixed with its column.
Snapshot TakeSnapshot(sqlite3* db)
{
    Snapshot snapshot;
    for (const std::string& table : ReadColumn(db, "select name from main.sqlite_master where type='table'")) {
        const std::vector<std::string> columns = ColumnNames(db, table);
        // The row id goes first, so column i of the table is field i + 1 of the result row.
        std::string select = "select rowid";
        for (const std::string& c : columns) select += ",\"" + c + "\"";
        for (const auto& row : ReadRows(db, select + " from main.\"" + table + "\"")) {
            // The entry is created only when a row is read, so an empty table does not appear in
            // the snapshot at all.
            std::vector<std::string>& cells = snapshot[table][row[0]];
            for (size_t i = 0; i < columns.size(); ++i) cells.push_back(columns[i] + "=" + row[i + 1]);
        }
    }
    return snapshot;
}

// Opens the file as the configuration database, which upgrades it, and closes it again.
int OpenConfiguration(const std::string& path)
{
    CBVDB db;
    db.SetFileName(path);
    // The result is kept before Close, which runs after a refused open as well.
    const int rc = db.Open();
    db.Close();
    return rc;
}

// Looks the name up by exact case in the three groups and returns a reference into the group, not
// a copy. An unknown name throws, so a misspelt test case fails loudly instead of building an
// empty table.
const TableDefinition& DefinitionOf(const std::string& name)
{
    for (const auto* group : {&ConfigurationTables(), &CameraTables(), &VMWareTables()})
        for (const TableDefinition& table : *group)
            if (table.name == name) return table;
    throw std::logic_error("no table definition " + name);
}

// Reads through a plain connection, because opening the file as CBVDB would upgrade it before its
// old state was recorded.
Snapshot SnapshotOf(const std::string& path)
{
    CPlainDb file(path);
    return TakeSnapshot(file.Handle());
}

class UpgradeChain : public ::testing::Test
{
protected:
    std::string OldFile(int version, bool storedModules = false)
    {
        // Version 3 gives v3.db, or v3m.db with stored modules. A test may ask for the same
        // version twice, so the file from the earlier call is removed before a new one is written.
        const std::string path = m_folder.File("v" + std::to_string(version) + (storedModules ? "m" : "") + ".db");
        std::filesystem::remove(path);
        WriteOldVersionFile(path, version, storedModules);
        return path;
    }

    // Upgrades an old file through the open and returns a plain connection to look at it.
    std::unique_ptr<CPlainDb> Upgraded(int version)
    {
        const std::string path = OldFile(version);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed upgrade is
        // recorded here and the caller still gets a connection.
        EXPECT_EQ(OpenConfiguration(path), 0);
        return std::make_unique<CPlainDb>(path);
    }

    // GoogleTest builds a new fixture object for each test, so files of the same name in different
    // tests do not meet.
    CScratchDir m_folder;
};

TEST_F(UpgradeChain, EveryOldVersionReachesTheCurrentSchemaKeepingEveryRow)
{
    for (int version = 1; version <= 8; ++version) {
        for (bool storedModules : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (storedModules ? " with Modules" : ""));
            const std::string path = OldFile(version, storedModules);
            const Snapshot before = SnapshotOf(path);

            ASSERT_EQ(OpenConfiguration(path), 0);
            CPlainDb file(path);
            sqlite3* db = file.Handle();
            EXPECT_EQ(ReadValue(db, "select Version from Version"), "9");

            const Snapshot after = TakeSnapshot(db);
            for (const auto& [table, rows] : before) {
                for (const auto& [rowid, cells] : rows) {
                    // A table that vanished or lost its last row has no entry in the later
                    // snapshot, and at() then throws, which also fails the test.
                    ASSERT_TRUE(after.at(table).count(rowid)) << table << " lost row " << rowid;
                    const std::vector<std::string>& now = after.at(table).at(rowid);
                    // The loop runs over the old cells, so columns added by the upgrade are
                    // ignored as long as they follow the old ones. Since a cell carries its column
                    // name, a column inserted in between or renamed shows up as a difference.
                    for (size_t i = 0; i < cells.size(); ++i) {
                        // The two values an upgrade changes on purpose.
                        if (table == "BrevanePermissions" && cells[i].rfind("Permissions=", 0) == 0) continue;
                        if (table == "Version") continue;
                        EXPECT_EQ(now[i], cells[i]) << table << " row " << rowid;
                    }
                }
            }

            // The copy is extended with the other groups so that one loop can compare the upgraded
            // file with the definitions in the code; only the presence of a column is tested, not
            // its type.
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
    const auto file = Upgraded(1);
    sqlite3* db = file->Handle();

    // New columns can be appended to a table but not put in front, so the first position is worth
    // checking separately.
    EXPECT_EQ(ColumnNames(db, "TerminalData").front(), "id");
    EXPECT_EQ(DeclaredType(db, "TerminalServerGroups", "DisconnectInBackground"), "int");
    EXPECT_EQ(DeclaredType(db, "BrevaneConfig", "MaxFirmwarePacketSize"), "int");
    EXPECT_EQ(DeclaredType(db, "TerminalServers", "VirtualHost"), "text");
    EXPECT_EQ(ReadValue(db, "select MaxFirmwarePacketSize from BrevaneConfig"), "1432");
    EXPECT_EQ(ReadValue(db, "select ShadowTerminals from TerminalServerGroups"), "");

    // Recreated triggers: ScheduledEvents now records its object, ConfigurationOverride with flag 0.
    ASSERT_EQ(Exec(db, "delete from triggerdata; update ScheduledEvents set EventType='off';"
                       "insert into ConfigurationOverride (ObjectId,ObjectType) values (12,'terminal')"),
              SQLITE_OK);
    EXPECT_EQ(ReadRows(db, "select [table],operation,global,DataColumnName_0,DataColumnValue_0,"
                           "DataColumnName_1,DataColumnValue_1 from triggerdata order by id"),
              (TextRows{{"ScheduledEvents", "update", "0", "objecttype", "terminal", "objectid", "10"},
                        {"ConfigurationOverride", "insert", "0", "ObjectId", "12", "ObjectType", "terminal"}}));
}

TEST_F(UpgradeChain, WidensGroupRightsAsEachStepSays)
{
    // The expected masks depend on where the file starts, since a later start skips the earlier
    // steps. Administrators end with 0x7F000263 from version 5, without the bit 0x01000000 from
    // version 6, and without 0x0E000000 as well from version 7. Rebooters end with 0x920 from
    // version 4 but 0x20 from version 5.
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
        const auto file = Upgraded(c.version);
        // SQLite returns the masks in decimal, so 0x920 is compared as 2336. The group spelt
        // administrators must keep its fixture value, which shows that the steps match the name by
        // case.
        EXPECT_EQ(ReadRows(file->Handle(), "select GroupName, Permissions from BrevanePermissions order by id"),
                  (TextRows{{"Administrators", std::to_string(c.administrators)},
                            {"administrators", std::to_string(kFixtureOtherCase)},
                            {"Rebooters", std::to_string(c.rebooters)},
                            {"Creators", std::to_string(c.creators)}}));
    }
}

TEST_F(UpgradeChain, AddsAttributeRowsAndPropertiesWithoutOverwritingStoredOnes)
{
    {
        const auto file = Upgraded(1);
        sqlite3* db = file->Handle();
        const std::string terminal = "select Value from Terminals where TerminalId=";
        // The two terminals must end with different values, so a step that wrote one value to both
        // would fail here.
        EXPECT_EQ(ReadValue(db, terminal + "10 and Attribute='ShowStatusMessages'"), "YES");
        EXPECT_EQ(ReadValue(db, terminal + "11 and Attribute='ShowStatusMessages'"), "NO");
        EXPECT_EQ(ReadValue(db, terminal + "11 and Attribute='NumberOfMonitors'"), "1");
        EXPECT_EQ(ReadValue(db, terminal + "11 and Attribute='TileHotkeyCode'"), "28");
        EXPECT_EQ(ReadValue(db, terminal + "11 and Attribute='InitialProgramOptions'"), "");
        EXPECT_EQ(ReadValue(db, terminal + "10 and Attribute='VideoPortMapping'"), "1;2;3;4;5");
        // Terminal 10 has this attribute after the upgrade and terminal 11 does not, so the row
        // must not be handed to every terminal.
        EXPECT_EQ(ReadValue(db, terminal + "11 and Attribute='VideoPortMapping'"), "<none>");
        EXPECT_EQ(ReadValue(db, "select Type from Terminals where Attribute='TileInactiveTime' and TerminalId=10"),
                  "integer");
        const std::string user = "select Value from Users where UserId=20 and Attribute=";
        EXPECT_EQ(ReadValue(db, user + "'EnableTiling'"), "YES");
        EXPECT_EQ(ReadValue(db, user + "'TileInactiveTime'"), "60");
        EXPECT_EQ(ReadValue(db, user + "'TileHotkeyCode'"), "<none>");
        EXPECT_EQ(ReadRows(db, "select * from SystemConfig order by Property"),
                  (TextRows{{"EncryptSync", "YES"}, {"ShadowPort", "5900"}}));
    }
    {
        const auto file = Upgraded(3);
        // A version 3 file ends with other values than the version 1 file above. A step that put
        // fixed values over stored ones would make the two results equal and fail one of them.
        EXPECT_EQ(ReadRows(file->Handle(), "select * from SystemConfig order by Property"),
                  (TextRows{{"EncryptSync", "NO"}, {"ShadowPort", "5901"}}));
    }
    {
        const auto file = Upgraded(8);
        sqlite3* db = file->Handle();
        EXPECT_EQ(ReadRows(db, "select Name, HostName, Type from TerminalServers order by id"),
                  (TextRows{{"ts-one", "ts-one", "PhysicalServer"}, {"ts-two", "ts-two", "PhysicalServer"}}));
        EXPECT_EQ(ReadValue(db, "select Value from Cameras where CameraId=30 and Attribute='CustomURL'"), "");
        // The mapping that the version 1 file ends with must not appear here, because a file that
        // starts at version 8 does not run the earlier steps.
        EXPECT_EQ(ReadValue(db, "select count(*) from Terminals where Attribute='VideoPortMapping'"), "0");
    }
}

// SQLite refuses to add a column that a table already has, so a step that added its column without
// allowing for this would stop the upgrade. Each case adds one column by hand to an old file
// before the open.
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
        const std::string path = OldFile(c.version);
        // The temporary connection lives only until the end of this statement, so it is gone
        // before the upgrade opens the file.
        ASSERT_EQ(Exec(CPlainDb(path).Handle(), c.alter), SQLITE_OK);
        EXPECT_EQ(OpenConfiguration(path), 0);
        EXPECT_EQ(ReadValue(CPlainDb(path).Handle(), "select Version from Version"), "9");
    }
}

TEST_F(UpgradeChain, TablesAndTriggersAnInterruptedUpgradeLeftDoNotStopIt)
{
    // An older server stopped after creating these, before it wrote the new version.
    const struct {
        int version;
        const char* table;
        bool triggersToo;
    } cases[] = {{2, "ArpTable", false}, {6, "CameraTree", true}, {8, "VMServer", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string path = OldFile(c.version);
        CSqlCreateTable builder(false);
        // The leftover table is built from the definition the server itself uses, so it has the
        // form the upgrade would have created.
        CBVDB::DefineTable(DefinitionOf(c.table), "triggerdata", false, builder);
        {
            // The inner block ends this connection before the upgrade opens the file.
            CPlainDb file(path);
            ASSERT_EQ(Exec(file.Handle(), builder.GetSql()), SQLITE_OK);
            if (c.triggersToo) {
                for (const CSqlCreateTable::Trigger& trigger : builder.GetTriggers())
                    ASSERT_EQ(Exec(file.Handle(), CSqlCreateTable::TriggerSql(trigger)), SQLITE_OK);
            }
        }
        ASSERT_EQ(OpenConfiguration(path), 0);
        CPlainDb file(path);
        EXPECT_EQ(ReadValue(file.Handle(), "select Version from Version"), "9");
        // The count must equal the number of triggers in the definition in both situations: those
        // already present are not lost, and those left out, as in the ArpTable case, are not
        // forgotten.
        EXPECT_EQ(ReadValue(file.Handle(), "select count(*) from sqlite_master where type = 'trigger' and tbl_name = '" +
                                               std::string(c.table) + "'"),
                  std::to_string(builder.GetTriggers().size()));
    }
}

// Tables, views and indexes share one set of names in SQLite, so either object makes the creation
// of TerminalData fail part way through the chain. The open must then undo whatever it had done
// and report the version it started from together with SQLite's own message.
TEST_F(UpgradeChain, FailedStepLeavesTheFileAsItWasAndTheOpenRefusesItSayingWhy)
{
    // Objects of another kind under the name of a table that version 2 creates.
    const struct {
        const char* object;
        const char* error;
    } cases[] = {
        {"create view TerminalData as select 1", "view TerminalData already exists"},
        {"create index TerminalData on Terminals (TerminalId)", "there is already an index named TerminalData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const std::string path = OldFile(1);
        ASSERT_EQ(Exec(CPlainDb(path).Handle(), c.object), SQLITE_OK);
        // Read after the object is added, so the comparison at the end is with the exact file that
        // the open was given.
        const std::string before = ReadBytes(path);

        CBVDB db;
        db.SetFileName(path);
        EXPECT_EQ(db.Open(), SQLITE_ERROR);
        EXPECT_EQ(db.GetHandle(), nullptr);
        EXPECT_NE(db.GetOpenError().find(std::string("upgrade from schema version 1 failed: ") + c.error),
                  std::string::npos)
            << db.GetOpenError();
        EXPECT_EQ(ReadBytes(path), before);
    }
}

TEST_F(UpgradeChain, FileCutShortIsRefusedUntouchedWhereverTheCutFalls)
{
    // Each file gets 300 more rows, so its last page holds rows: a cut there loses data.
    const std::string rows = "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) ";
    const struct {
        const char* name;
        bool history;
        int version;
        std::string fill;
    } files[] = {
        {"configuration, version 9", false, 9,
         rows + "insert into Terminals (TerminalId, Attribute, Type, Value) select 1000 + i, 'Fill', 'string', "
                "'value of row ' || i from n"},
        {"configuration, version 1", false, 1,
         rows + "insert into Terminals (TerminalId, Attribute, Type, Value) select 1000 + i, 'Fill', 'string', "
                "'value of row ' || i from n"},
        {"history, version 9", true, 9,
         rows + "insert into HistoricalData (Parameter, Machine, StringValue) select 'Load', 'm' || i, 'value of row ' || i from n"},
        {"history, version 1", true, 1,
         rows + "insert into EventHistory (Parameter, Value, ObjectType) select 'Boot', 'value of row ' || i, 'terminal' from n"},
    };
    // Both classes are driven through the CBVDB pointer, so the same steps below serve the
    // configuration and the history files.
    const auto make = [](bool history) -> std::unique_ptr<CBVDB> {
        if (history) return std::make_unique<CBVHistDB>();
        return std::make_unique<CBVDB>();
    };
    for (const auto& f : files) {
        const std::string whole = m_folder.File(std::string(f.name) + ".whole");
        // A version 9 file is made by the open itself, while version 1 files come from the fixture
        // writers. The created object goes out of scope at the end of the block, before the
        // filling rows are written.
        if (f.version == 9) {
            std::unique_ptr<CBVDB> created = make(f.history);
            created->SetFileName(whole);
            ASSERT_EQ(created->Open(), 0);
        } else if (f.history) {
            WriteOldHistoryFile(whole);
        } else {
            WriteOldVersionFile(whole, f.version);
        }
        ASSERT_EQ(Exec(CPlainDb(whole).Handle(), f.fill), SQLITE_OK) << f.name;
        const std::string bytes = ReadBytes(whole);
        // With whole pages the last one starts 4096 bytes before the end, which is where the next
        // check reads its type byte.
        ASSERT_EQ(bytes.size() % 4096, 0u) << f.name;
        // A leaf page of a table or an index, its first cell at its very end.
        const char type = bytes[bytes.size() - 4096];
        // In the SQLite format 0x0D marks a leaf page of a table and 0x0A a leaf page of an index.
        ASSERT_TRUE(type == '\x0D' || type == '\x0A') << f.name;
        // Cells are filled in from the end of a page, so a last byte other than zero means that
        // even the cut of one byte removes content.
        ASSERT_NE(bytes.back(), '\0') << f.name;

        // None of these is a multiple of 4096, so a partial page remains. A file of 40960 bytes
        // cut by 4095 keeps 36865, which is nine pages and one byte.
        for (size_t cut : {1, 32, 2048, 4095}) {
            SCOPED_TRACE(std::string(f.name) + ", cut by " + std::to_string(cut));
            const std::string path = m_folder.File("cut.db");
            const std::string kept = bytes.substr(0, bytes.size() - cut);
            WriteBytes(path, kept);

            std::unique_ptr<CBVDB> db = make(f.history);
            db->SetFileName(path);
            EXPECT_EQ(db->Open(), SQLITE_CORRUPT);
            EXPECT_EQ(db->GetHandle(), nullptr);
            EXPECT_NE(db->GetOpenError().find("is not a whole number of 4096-byte pages"), std::string::npos)
                << db->GetOpenError();
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
            EXPECT_TRUE(ReadBytes(path) == kept);
        }
    }
}

// The plan of the look-up of a terminal by its MAC, as SQLite explains it.
std::string MacLookupPlan(sqlite3* db)
{
    std::string plan;
    // The last field of a plan row is its readable text, and each step is closed with a semicolon,
    // so a plan of one step ends in exactly one.
    for (const auto& row : ReadRows(db, "explain query plan Select TerminalId from Terminals where Attribute='MAC' and "
                                        "Value='00:11:22:33:44:55' limit 1"))
        plan += row.back() + ";";
    return plan;
}

TEST_F(UpgradeChain, CurrentFileWithoutTheTerminalsIndexGetsItAtOpenAndKeepsItsVersion)
{
    for (int version : {1, 8, 9}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::string path = m_folder.File("index" + std::to_string(version) + ".db");
        // The old fixtures come without the index, while a file created at version 9 has it and
        // must lose it first. Both routes then start from the full scan checked below.
        if (version < 9) {
            path = OldFile(version);
        } else {
            ASSERT_EQ(OpenConfiguration(path), 0);
            ASSERT_EQ(Exec(CPlainDb(path).Handle(), "drop index Terminals_Attribute_Value_Index"), SQLITE_OK);
        }
        // The expected text is SQLite's own wording of a plan, which is not a fixed interface and
        // has differed between its releases.
        EXPECT_EQ(MacLookupPlan(CPlainDb(path).Handle()), "SCAN Terminals;");

        ASSERT_EQ(OpenConfiguration(path), 0);
        CPlainDb file(path);
        EXPECT_EQ(ReadValue(file.Handle(), "select Version from Version"), "9");
        // SQLite stores the statement text as written after CREATE INDEX, so a change of case or
        // spacing in the server's statement fails this comparison.
        EXPECT_EQ(ReadValue(file.Handle(), "select sql from sqlite_master where name='Terminals_Attribute_Value_Index'"),
                  "CREATE INDEX Terminals_Attribute_Value_Index on Terminals (Attribute, Value)");
        EXPECT_EQ(MacLookupPlan(file.Handle()),
                  "SEARCH Terminals USING INDEX Terminals_Attribute_Value_Index (Attribute=? AND Value=?);");
    }
}

TEST_F(UpgradeChain, CurrentFileThatHoldsTheNameOpensUnchangedAndOneThatFailsItsCheckIsRefused)
{
    const struct {
        const char* name;
        // Run on the file without the index; `damage` then overwrites the first page of Tree.
        const char* statement;
        bool damage;
    } cases[] = {
        {"a table of the index's name", "create table Terminals_Attribute_Value_Index (x)", false},
        {"an index of that name on other columns", "create index Terminals_Attribute_Value_Index on Terminals (Type)",
         false},
        {"a damaged table", "insert into Tree values (1, 0)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.File(std::string(c.name) + ".db");
        ASSERT_EQ(OpenConfiguration(path), 0);
        std::string treePage;
        {
            CPlainDb file(path);
            ASSERT_EQ(Exec(file.Handle(), "drop index Terminals_Attribute_Value_Index"), SQLITE_OK);
            ASSERT_EQ(Exec(file.Handle(), c.statement), SQLITE_OK);
            // The root page number is read while the file is still sound, because it tells where
            // the damage has to go.
            treePage = ReadValue(file.Handle(), "select rootpage from sqlite_master where name='Tree'");
        }
        std::string bytes = ReadBytes(path);
        if (c.damage) {
            // Pages are numbered from 1, so page 2 starts at byte 4096. The 64 overwritten bytes
            // cover the page header, and 0xEE is no valid page type, so a check of the Tree table
            // must fail.
            const size_t at = (std::stoul(treePage) - 1) * 4096;
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 64),
                      '\xEE');
            WriteBytes(path, bytes);
        }

        CBVDB db;
        db.SetFileName(path);
        // A foreign object under the index's name is tolerated and the open succeeds; only the
        // damaged table makes it fail.
        EXPECT_EQ(db.Open(), c.damage ? SQLITE_CORRUPT : 0);
        EXPECT_EQ(db.GetHandle() != nullptr, !c.damage);
        if (c.damage) {
            EXPECT_NE(db.GetOpenError().find("fails its check"), std::string::npos) << db.GetOpenError();
        }
        db.Close();
        // Holds for all three cases: the accepted files are not written to either, although they
        // lack the wanted index.
        EXPECT_TRUE(ReadBytes(path) == bytes);
        // Looks for the index by its columns rather than its name, so one added under another name
        // would be found. The damaged file can still be queried because sqlite_master starts on
        // page 1, away from the page of Tree.
        EXPECT_EQ(ReadValue(CPlainDb(path).Handle(), "select count(*) from sqlite_master where type='index' and "
                                                     "sql like '%(Attribute, Value)'"),
                  "0");
    }
}

TEST_F(UpgradeChain, RefusesVersionsOutsideTheChain)
{
    CBVDB db;
    db.SetFileName(m_folder.File("new.db"));
    // Opening a name that does not exist yet creates the file at the current schema, the starting
    // point for the calls below.
    ASSERT_EQ(db.Open(), 0);
    std::string error;
    // The chain starts from versions 1 to 8. Zero lies before it, 9 is already current and 10 is
    // newer, so each call must be refused, and the version read afterwards is still 9.
    for (int version : {0, 9, 10}) EXPECT_EQ(db.Upgrade(version, error), SQLITE_MISUSE);
    EXPECT_EQ(db.ReadVersion(), 9);
}

}  // namespace

/*
 * Exercises the configuration database against real files: the schema it creates, its defaults and
 * keys, its change triggers, and how it answers files it did not create. The NewDatabase tests
 * start from a freshly created file and mostly look at it through the raw SQLite handle, with rows
 * flattened to text for comparison. The change tests follow a write through the triggers into
 * triggerdata, and one goes on to the fetch that empties it. The BVDBOpen tests prepare a file
 * first, then open it and compare its contents or bytes afterwards.
 */
#include "BVDB.h"
#include "BVDBTestSupport.h"
#include "DataTable.h"
#include "PersistentTables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Puts "|" before each cell except the first and writes a NULL cell as the word NULL, so the cells
// 7 and NULL become "7|NULL". Stored text that reads NULL looks the same, which is why some
// queries use typeof, quote or IS NULL.
std::string Joined(const Row& row)
{
    std::string text;
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i].value_or("NULL");
    return text;
}

// Keeps the order of the query, so expectations on several rows need an ORDER BY. A query that
// does not prepare gives an empty list, which fails any expectation of at least one row.
std::vector<std::string> JoinedRows(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> out;
    for (const Row& row : Rows(db, sql)) out.push_back(Joined(row));
    return out;
}

// Builds a database file with plain SQL, outside the class under test.
void MakeFile(const std::string& path, const std::string& sql)
{
    // A failed ASSERT here leaves this helper but not the calling test, which then goes on with
    // whatever file exists.
    CSqlConn conn(path);
    ASSERT_EQ(conn.Open(), SQLITE_OK);
    ASSERT_EQ(Exec(conn.GetHandle(), sql), SQLITE_OK) << sql;
    // Closed here so that the caller can take the file's bytes and open it again with no other
    // connection on it.
    ASSERT_EQ(conn.Close(), SQLITE_OK);
}

class NewDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.SetFileName(dir.File("Corviskline.db"));
        // A fatal failure in SetUp makes the framework skip the test body, so tests can use the
        // handle without checking it.
        ASSERT_EQ(db.Open(), 0);
        handle = db.GetHandle();
    }

    // Declared before db and therefore destroyed after it, so the database object goes away while
    // the folder object still exists.
    CScratchDir dir;
    CBVDB db;
    // Borrowed from db, not owned. It is no longer valid once db is closed.
    sqlite3* handle = nullptr;
};

TEST_F(NewDatabase, HoldsTheSchemaAtVersion9AndReopensUnchanged)
{
    EXPECT_TRUE(db.IsNew());
    // Tracked tables must have the three change triggers. The others, triggerdata itself among
    // them, must have none.
    struct Expected { const char* table; bool tracked; } tables[] = {
        {"triggerdata", false}, {"Version", false}, {"Terminals", true}, {"Tree", true},
        {"TerminalServers", true}, {"TerminalServerGroups", true}, {"CorvisklineServers", true},
        {"Users", true}, {"UserTree", true}, {"AccessGroups", true}, {"Permissions", true},
        {"ModuleSettings", true}, {"ConfiguredModules", true}, {"BrevaneConfig", true}, {"SystemConfig", true},
        {"BrevanePermissions", true}, {"ScheduledEvents", true}, {"EventTime", false}, {"TerminalData", true},
        {"ArpTable", true}, {"ConfigurationOverride", true}, {"CameraTree", true}, {"Cameras", true},
        {"OverlayOwner", true}, {"Overlays", true}, {"VMServer", true}, {"VMHost", true}, {"ObjectIdMap", true},
    };
    std::vector<std::string> names;
    for (const Expected& t : tables) {
        names.push_back(t.table);
        const std::string table = t.table;
        EXPECT_EQ(JoinedRows(handle, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='" + table + "'"),
                  std::vector<std::string>{"1"}) << table;
        // Listed in alphabetical order (Delete, Insert, Update) because the query sorts by name.
        const std::vector<std::string> triggers =
            t.tracked ? std::vector<std::string>{table + "DeleteTrigger", table + "InsertTrigger", table + "UpdateTrigger"}
                      : std::vector<std::string>{};
        EXPECT_EQ(JoinedRows(handle, "SELECT name FROM sqlite_master WHERE type='trigger' AND tbl_name='" + table +
                                         "' ORDER BY name"),
                  triggers) << table;
        // A new file starts without data except for the single row in Version.
        const std::string rows = JoinedRows(handle, "SELECT count(*) FROM [" + table + "]").at(0);
        EXPECT_EQ(rows, table == "Version" ? "1" : "0") << table;
    }
    // The loop proves that each listed table exists, and this count proves that there are no
    // others. A new table must be added to the list above. An AUTOINCREMENT column would also
    // break the count, since SQLite then adds its own sqlite_sequence table.
    EXPECT_EQ(JoinedRows(handle, "SELECT count(*) FROM sqlite_master WHERE type='table'"),
              std::vector<std::string>{std::to_string(names.size())});
    // SQLite keeps the text of the column list as it was written, so even a change of spacing or
    // brackets in the definition shows up here.
    EXPECT_EQ(JoinedRows(handle, "SELECT sql FROM sqlite_master WHERE name='Tree'"),
              std::vector<std::string>{"CREATE TABLE Tree ([TerminalId] integer primary key default 0,[ParentId] integer)"});
    EXPECT_EQ(JoinedRows(handle, "SELECT Version FROM Version"), std::vector<std::string>{"9"});
    // Closing ends the use of handle. The checks below read the file itself or go through a second
    // object.
    ASSERT_EQ(db.Close(), SQLITE_OK);

    const std::string path = dir.File("Corviskline.db");
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 4096u);
    // The header text is 15 characters and a zero byte. The explicit length 16 keeps that zero in
    // the expected string, where a plain literal would stop before it.
    EXPECT_EQ(bytes.substr(0, 16), std::string("Corviskline 3.X\0", 16));
    // The page size is stored with the high byte first: bytes 0x10 and 0x00 give 16 * 256 + 0 =
    // 4096. The casts keep a byte above 127 from turning negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(bytes[16]) * 256 + static_cast<unsigned char>(bytes[17]), 4096);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CBVDB again;
    again.SetFileName(path);
    EXPECT_EQ(again.Open(), 0);
    EXPECT_FALSE(again.IsNew());
    EXPECT_EQ(JoinedRows(again.GetHandle(), "SELECT Version FROM Version"), std::vector<std::string>{"9"});
    ASSERT_EQ(again.Close(), SQLITE_OK);
    // Opening a current file and closing it again must not write to it, so the comparison covers
    // the whole file and not just the version.
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(NewDatabase, CreatingTheTablesAgainKeepsOneVersionRow)
{
    // Open has already created the tables, so this is a second run over existing ones. It must
    // succeed without adding another version row.
    EXPECT_EQ(db.CreateTables(), 0);
    EXPECT_EQ(JoinedRows(handle, "SELECT Version FROM Version"), std::vector<std::string>{"9"});
    EXPECT_EQ(JoinedRows(handle, "SELECT count(*) FROM sqlite_master WHERE name='Tree'"), std::vector<std::string>{"1"});
}

TEST_F(NewDatabase, ColumnsTakeTheirDeclaredDefaults)
{
    // Each insert names as few columns as it can, so the selected ones show their defaults. The
    // text also reveals the storage type: 100.0 is a real and 50 an integer. Where the value would
    // not tell enough, typeof is used: VirtualHost has no default and gives null, while
    // SMTPReturnPath gives text.
    struct Case { const char* insert; const char* select; const char* expected; } cases[] = {
        {"INSERT INTO TerminalServers (Name) VALUES ('ts')",
         "SELECT Type, RDP, ServerUpdate, ProcessUpdate, SessionUpdate, CPUMin, CPUMax, MemMax, SessionMax, Metaframe, "
         "DeviceServices, LoadBalanced, MultiSession, SessionMin, Disabled, typeof(VirtualHost) FROM TerminalServers",
         "PhysicalServer|1|8|5|8|0.0|100.0|100.0|50|0|0|0|0|0|0|null"},
        {"INSERT INTO TerminalServerGroups (Name) VALUES ('dc')",
         "SELECT GroupType, ConnType, ICAEncryption, CPUWeight, MemoryWeight, SessionWeight, MinQueueTime, "
         "MaxQueueTime, TargetWidth, TargetHeight, MaintainSession, StartSession, AllowAutoLogin, StickinessEnabled, "
         "ShadowInteractive, AllowTile, LinkedApp, UseOverlays, StartVirtualMachines FROM TerminalServerGroups",
         "RDP|RDP|Basic|1.0|1.0|1.0|0|120|1024|768|1|1|1|1|1|1|0|0|0"},
        {"INSERT INTO BrevaneConfig (id) VALUES (1)",
         "SELECT MulticastAddress, MulticastPort, MulticastTTL, IGMPVersion, IGMPTTL, MaxFirmwarePacketSize, LogTime, "
         "EventLogTime, AutoCreateMask, AutoCreate, Replacement, AllowUnknown, EnableMulticast, EnableSmartMulticast, "
         "LogTermMonitorEvents, LogTermConfigEvents, AutoSync, DisconnectSessions, LogTermServMonitorEvents, "
         "LogUserConfigEvents, MaxShadowTime, typeof(SMTPReturnPath) FROM BrevaneConfig",
         "224.100.100.100|1758|60|2|1|1432|1|7|AutoTerm|1|1|1|1|1|1|1|0|0|0|0|0|text"},
        {"INSERT INTO ModuleSettings (InstallId) VALUES (4)", "SELECT TermId FROM ModuleSettings", "-1"},
        {"INSERT INTO ConfiguredModules (ModId) VALUES ('m')", "SELECT Used, [Order] IS NULL FROM ConfiguredModules", "1|1"},
        {"INSERT INTO AccessGroups (Name) VALUES ('g')", "SELECT SystemGroup FROM AccessGroups", "0"},
        {"INSERT INTO ScheduledEvents (ObjectType) VALUES ('terminal')", "SELECT Repeating, Interval FROM ScheduledEvents", "1|0"},
        {"INSERT INTO Terminals (TerminalId, Attribute) VALUES (1, 'a')", "SELECT UseGroupValue FROM Terminals", "0"},
        {"INSERT INTO Users (UserId, Attribute) VALUES (1, 'a')", "SELECT UseGroupValue FROM Users", "0"},
    };
    // No two cases use the same table, so each select sees just the row its own insert added.
    for (const Case& c : cases) {
        ASSERT_EQ(Exec(handle, c.insert), SQLITE_OK) << c.insert;
        EXPECT_EQ(JoinedRows(handle, c.select), std::vector<std::string>{c.expected}) << c.select;
    }
}

TEST_F(NewDatabase, KeysRefuseASecondRowForTheSameObjectAndName)
{
    // Each insert runs twice. Where unique is true, the second must be refused, for example a
    // second 'Name' row for TerminalId 1. Terminal servers and their groups accept a repeated
    // name.
    struct Case { const char* insert; bool unique; } cases[] = {
        {"INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO Users (UserId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO TerminalData (TerminalId, Attribute, Data) VALUES (1, 'Name', X'00')", true},
        {"INSERT INTO Cameras (CameraId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO Overlays (OverlayId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO VMServer (ServerId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO VMHost (HostId, Attribute, Value) VALUES (1, 'Name', 'x')", true},
        {"INSERT INTO AccessGroups (Name) VALUES ('Operators')", true},
        {"INSERT INTO SystemConfig (Property, Value) VALUES ('ShadowPort', '5900')", true},
        {"INSERT INTO ObjectIdMap (tablename, objectid) VALUES ('VMServer', 1)", true},
        {"INSERT INTO TerminalServers (Name) VALUES ('same')", false},
        {"INSERT INTO TerminalServerGroups (Name) VALUES ('same')", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Exec(handle, c.insert), SQLITE_OK) << c.insert;
        // The plain SQLITE_CONSTRAINT is expected, which is what SQLite returns while extended
        // result codes are off.
        EXPECT_EQ(Exec(handle, c.insert), c.unique ? SQLITE_CONSTRAINT : SQLITE_OK) << c.insert;
    }
}

TEST_F(NewDatabase, TriggersRecordEachChange)
{
    // The triggers write this name into the user column of the change records, so it has to be set
    // before the first action.
    db.SetUserName("alice");
    // Stands for the eight cells of four empty name and value pairs, as left by tables whose
    // records carry no column values.
    const char* none = "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL";
    // A record reads table, rowkey, operation, user, global, then four name and value pairs.
    // Updates carry the new values and deletes the old ones: changing 'old' to 'new' in Terminals
    // row 7 records new. The pairs are a fixed choice per table and need not include the changed
    // column: setting LinkedApp on group 3 records just its Name. A delete of three UserTree rows
    // gives three records.
    struct Case { const char* setup; const char* action; std::vector<std::string> records; } cases[] = {
        {"", "INSERT INTO Tree (TerminalId, ParentId) VALUES (12, 3)",
         {"Tree|12|insert|alice|1|ParentId|3|NULL|NULL|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO BrevanePermissions (id, GroupName, Permissions) VALUES (4, 'Operators', 3)",
         "UPDATE BrevanePermissions SET Permissions = 7 WHERE id = 4",
         {"BrevanePermissions|4|update|alice|0|GroupName|Operators|Permissions|7|NULL|NULL|NULL|NULL"}},
        {"", "INSERT INTO TerminalData (TerminalId, Attribute, Data) VALUES (5, 'Screen', X'00ff')",
         {std::string("TerminalData|1|insert|alice|0|") + none}},
        {"", "UPDATE Version SET Version = 9", {}},
        {"", "INSERT INTO EventTime (EventTime) VALUES (5)", {}},
        {"INSERT INTO ScheduledEvents (id, ObjectType, ObjectId) VALUES (2, 'terminal', 8)",
         "UPDATE ScheduledEvents SET ObjectId = 9 WHERE id = 2",
         {"ScheduledEvents|2|update|alice|0|objecttype|terminal|objectid|9|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO SystemConfig (Property, Value) VALUES ('ShadowPort', '5900')", "DELETE FROM SystemConfig",
         {"SystemConfig|1|delete|alice|1|Property|ShadowPort|Value|5900|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO OverlayOwner (OverlayId, GroupId) VALUES (5, 2)",
         "UPDATE OverlayOwner SET GroupId = 9 WHERE OverlayId = 5",
         {"OverlayOwner|5|update|alice|1|OverlayId|5|GroupId|9|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO Terminals (id, TerminalId, Attribute, Value) VALUES (7, 1, 'Name', 'old')",
         "UPDATE Terminals SET Value = 'new' WHERE id = 7",
         {"Terminals|7|update|alice|1|TerminalId|1|Attribute|Name|Value|new|NULL|NULL"}},
        {"INSERT INTO TerminalServerGroups (id, Name) VALUES (3, 'dc')", "UPDATE TerminalServerGroups SET LinkedApp = 1",
         {"TerminalServerGroups|3|update|alice|1|Name|dc|NULL|NULL|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO BrevaneConfig (id) VALUES (1)", "UPDATE BrevaneConfig SET AutoSync = 1",
         {std::string("BrevaneConfig|1|update|alice|1|") + none}},
        {"INSERT INTO AccessGroups (id, Name) VALUES (6, 'Operators')", "DELETE FROM AccessGroups",
         {"AccessGroups|6|delete|alice|1|name|Operators|NULL|NULL|NULL|NULL|NULL|NULL"}},
        {"INSERT INTO UserTree VALUES (1, 0); INSERT INTO UserTree VALUES (2, 0); INSERT INTO UserTree VALUES (3, 1)",
         "DELETE FROM UserTree",
         {"UserTree|1|delete|alice|1|ParentId|0|NULL|NULL|NULL|NULL|NULL|NULL",
          "UserTree|2|delete|alice|1|ParentId|0|NULL|NULL|NULL|NULL|NULL|NULL",
          "UserTree|3|delete|alice|1|ParentId|1|NULL|NULL|NULL|NULL|NULL|NULL"}},
    };
    // Sorting by id returns the records in the order the triggers wrote them. The brackets are
    // needed because table is an SQL keyword.
    const std::string read =
        "SELECT [table], rowkey, operation, user, global, DataColumnName_0, DataColumnValue_0, DataColumnName_1, "
        "DataColumnValue_1, DataColumnName_2, DataColumnValue_2, DataColumnName_3, DataColumnValue_3 "
        "FROM triggerdata ORDER BY id";
    // The cases share the database but each works on its own table, so an update or delete without
    // WHERE touches only the rows of its own setup.
    for (const Case& c : cases) {
        ASSERT_EQ(Exec(handle, c.setup), SQLITE_OK) << c.setup;
        // The setup inserts fire triggers too. Their records are removed here so that only those
        // of the action remain.
        ASSERT_EQ(Exec(handle, "DELETE FROM triggerdata"), SQLITE_OK);
        ASSERT_EQ(Exec(handle, c.action), SQLITE_OK) << c.action;
        std::vector<std::string> records;
        for (Row row : Rows(handle, read)) {
            // The user name function hands SQLite the name with its terminating zero.
            if (row[3]) row[3] = std::string(row[3]->c_str());
            records.push_back(Joined(row));
        }
        // Comparing whole lists checks the number of records as well. For Version and EventTime
        // the list must be empty.
        EXPECT_EQ(records, c.records) << c.action;
    }
}

TEST_F(NewDatabase, StatementsCanUseTheServersSqlFunctions)
{
    // A function that is not registered on this connection makes the statement fail to prepare,
    // giving an empty list instead of the row. The first cell is 1 because 2 is an element of
    // '1;2;3' split at ';'.
    EXPECT_EQ(JoinedRows(handle, "SELECT listcontains(2, '1;2;3', ';'), fnameonly('/a/b.txt') IS NOT NULL"),
              std::vector<std::string>{"1|1"});
}

TEST_F(NewDatabase, DroppedTriggersRecordNothing)
{
    db.DropChangeTriggers("Tree");
    // The second call finds the triggers already gone and must do no harm.
    db.DropChangeTriggers("Tree");
    ASSERT_EQ(Exec(handle, "INSERT INTO Tree VALUES (1, 0)"), SQLITE_OK);
    EXPECT_EQ(JoinedRows(handle, "SELECT count(*) FROM triggerdata"), std::vector<std::string>{"0"});
    // UserTree still records its insert, so dropping by table name leaves the triggers of other
    // tables in place.
    ASSERT_EQ(Exec(handle, "INSERT INTO UserTree VALUES (1, 0)"), SQLITE_OK);
    EXPECT_EQ(JoinedRows(handle, "SELECT [table] FROM triggerdata"), std::vector<std::string>{"UserTree"});
}

TEST_F(NewDatabase, FetchReturnsAndClearsBothChangeTablesWhateverTheCallersRights)
{
    ASSERT_EQ(Exec(handle, "INSERT INTO Tree VALUES (12, 3)"), SQLITE_OK);
    // Puts a record straight into the temporary change table, so that the fetch has one row to
    // collect from each of the two tables.
    ASSERT_EQ(Exec(handle, "INSERT INTO temptriggerdata ([table], rowkey, operation, user, global) "
                           "VALUES ('Locks', 4, 'insert', 'bob', 1)"),
              SQLITE_OK);

    db.SetRightsMask(0);
    // Confirms that mask 0 really refuses ordinary reads. Without this, the successful fetch below
    // would prove little.
    EXPECT_EQ(Exec(handle, "SELECT * FROM Terminals"), SQLITE_AUTH);
    CDataTable records;
    ASSERT_EQ(db.FetchTriggerData(records), 0);
    // The fetch works in spite of the empty mask, and the caller's mask must be unchanged
    // afterwards.
    EXPECT_EQ(db.GetRightsMask(), 0);
    // The counting query below goes through the same authorizer and would be refused under mask 0.
    db.SetRightsMask(kAllRights);

    // Rows from triggerdata come first and those from temptriggerdata follow, in one result.
    ASSERT_EQ(records.GetRowCount(), 2);
    EXPECT_EQ(records.GetString(0, "table"), "Tree");
    EXPECT_EQ(records.GetInt64(0, "rowkey"), 12);
    EXPECT_EQ(records.GetString(0, "DataColumnValue_0"), "3");
    EXPECT_EQ(records.GetString(1, "table"), "Locks");
    EXPECT_EQ(records.GetString(1, "user"), "bob");
    // Counts cannot be negative, so a sum of 0 means that both tables were emptied.
    EXPECT_EQ(JoinedRows(handle, "SELECT (SELECT count(*) FROM triggerdata) + (SELECT count(*) FROM temptriggerdata)"),
              std::vector<std::string>{"0"});
}

TEST_F(NewDatabase, AttributeRowsKeepTheirBytes)
{
    // Holds a single quote, which would end an SQL literal if it were not escaped, two bytes that
    // are not valid UTF-8, and a control character. All must come back unchanged.
    const std::string value = "O'Brien \xe9\xff\x01";
    std::vector<std::string> list;
    // These calls only append statements to the list. Nothing reaches the database until
    // ExecuteBatch runs them. The last argument ends up in UseGroupValue as 1 or 0.
    CBVDB::AddTerminalAttributeSql(list, 7, "Name", "string", value, true);
    CBVDB::AddUserAttributeSql(list, 3, "TileInactiveTime", "integer", "60", false);
    CBVDB::AddCameraAttributeSql(list, 2, "CustomURL", "");
    ASSERT_EQ(db.ExecuteBatch(list), SQLITE_OK);
    EXPECT_EQ(JoinedRows(handle, "SELECT TerminalId, Attribute, Type, Value, UseGroupValue FROM Terminals"),
              std::vector<std::string>{"7|Name|string|" + value + "|1"});
    EXPECT_EQ(JoinedRows(handle, "SELECT UserId, Attribute, Value, UseGroupValue FROM Users"),
              std::vector<std::string>{"3|TileInactiveTime|60|0"});
    // quote() shows that the empty value was stored as empty text. A NULL would print as NULL
    // instead of two quotes.
    EXPECT_EQ(JoinedRows(handle, "SELECT CameraId, Attribute, quote(Value) FROM Cameras"),
              std::vector<std::string>{"2|CustomURL|''"});
}

TEST_F(NewDatabase, BuiltInRowsFitTheirTables)
{
    // Names and values are pasted between single quotes without escaping, so this works as long as
    // the built-in rows contain no quote character.
    for (const PropertyDefault& p : DefaultSystemConfig())
        ASSERT_EQ(Exec(handle, "INSERT INTO SystemConfig (Property, Value) VALUES ('" + p.property + "', '" + p.value + "')"),
                  SQLITE_OK);
    for (const std::string& g : DefaultAccessGroups())
        ASSERT_EQ(Exec(handle, "INSERT INTO AccessGroups (Name, SystemGroup) VALUES ('" + g + "', 1)"), SQLITE_OK);
    for (const GroupRightsDefault& r : DefaultGroupRights())
        ASSERT_EQ(Exec(handle, "INSERT INTO BrevanePermissions (GroupName, Permissions) VALUES ('" + r.groupName + "', " +
                                   std::to_string(r.permissions) + ")"),
                  SQLITE_OK);
    EXPECT_EQ(JoinedRows(handle, "SELECT Property, Value FROM SystemConfig ORDER BY Property"),
              (std::vector<std::string>{"AlwaysMaintainMonitorConnections|YES", "EncryptSync|YES", "ShadowPort|5900"}));
    EXPECT_EQ(JoinedRows(handle, "SELECT Name FROM AccessGroups WHERE SystemGroup = 1 ORDER BY Name"),
              (std::vector<std::string>{"All Users", "Unrestricted"}));
    // Sorting by id checks the order of the built-in list too. The typeof column matters for
    // 9223372036854775807, the largest 64-bit integer, which must not turn into a real. The shadow
    // groups each add one bit to the 3 of plain users: 3 + 4 = 7 and 3 + 8 = 11.
    EXPECT_EQ(JoinedRows(handle, "SELECT GroupName, Permissions, typeof(Permissions) FROM BrevanePermissions ORDER BY id"),
              (std::vector<std::string>{"Administrators|2147483647|integer",
                                        "Corviskline Administrators|9223372036854775807|integer",
                                        "Corviskline Power Users|1207990631|integer", "Corviskline Users|3|integer",
                                        "Corviskline Shadow Users|7|integer",
                                        "Corviskline Interactive Shadow Users|11|integer"}));
}

TEST(BVDBOpen, RefusesFilesItCannotOwnAndLeavesThemUntouched)
{
    // Each case supplies either SQL or raw bytes and leaves the other null. The text 'abc' stays
    // text in an integer column because SQLite converts only what looks like a number. A lone view
    // is enough to keep a file from counting as new. The version 5 file has no tables to upgrade,
    // so its upgrade ends in SQLITE_ERROR.
    struct Case { const char* name; const char* sql; const char* bytes; int expected; } cases[] = {
        {"tables without version", "CREATE TABLE Foo (a); INSERT INTO Foo VALUES (1);", nullptr, CBVDB::kNoUsableVersion},
        {"text version", "CREATE TABLE Version (Version integer); INSERT INTO Version VALUES ('abc');", nullptr,
         CBVDB::kNoUsableVersion},
        {"version 0", "CREATE TABLE Version (Version integer); INSERT INTO Version VALUES (0);", nullptr,
         CBVDB::kNoUsableVersion},
        {"empty version table", "CREATE TABLE Version (Version integer);", nullptr, CBVDB::kNoUsableVersion},
        {"only a view", "CREATE VIEW v AS SELECT 1;", nullptr, CBVDB::kNoUsableVersion},
        {"older version whose upgrade fails", "CREATE TABLE Version (Version integer); INSERT INTO Version VALUES (5);",
         nullptr, SQLITE_ERROR},
        {"not a database", nullptr, "This file holds a letter, not a database. It is long enough to matter.",
         SQLITE_NOTADB},
    };
    for (const Case& c : cases) {
        CScratchDir dir;
        const std::string path = dir.File("Corviskline.db");
        if (c.sql) MakeFile(path, c.sql);
        else WriteBytes(path, c.bytes);
        // Taken before Open, so that anything written during a refused open, including a half-done
        // upgrade, shows as a difference.
        const std::string before = ReadBytes(path);

        CBVDB db;
        db.SetFileName(path);
        EXPECT_EQ(db.Open(), c.expected) << c.name;
        // After a refusal there must be no handle left to use, and the reason must be available as
        // text.
        EXPECT_EQ(db.GetHandle(), nullptr) << c.name;
        EXPECT_FALSE(db.GetOpenError().empty()) << c.name;
        EXPECT_FALSE(db.IsNew()) << c.name;
        EXPECT_EQ(ReadBytes(path), before) << c.name;
    }
}

TEST(BVDBOpen, NewerSchemaOpensWithMinus17AndKeepsItsRows)
{
    CScratchDir dir;
    const std::string path = dir.File("Corviskline.db");
    MakeFile(path, "CREATE TABLE Version (Version integer); INSERT INTO Version VALUES (10);"
                   "CREATE TABLE Tree (TerminalId integer primary key, ParentId integer); INSERT INTO Tree VALUES (1, 0);");
    CBVDB db;
    db.SetFileName(path);
    // This result is not 0, yet the database is open and usable, unlike the refusals above.
    // Version 10 is above the 9 this code creates, and the stored number must stay 10.
    EXPECT_EQ(db.Open(), CBVDB::kNewerSchema);
    ASSERT_NE(db.GetHandle(), nullptr);
    EXPECT_FALSE(db.IsNew());
    EXPECT_EQ(JoinedRows(db.GetHandle(), "SELECT Version FROM Version"), std::vector<std::string>{"10"});
    EXPECT_EQ(JoinedRows(db.GetHandle(), "SELECT * FROM Tree"), std::vector<std::string>{"1|0"});
    // The name differs in case, so the lookup ignores case. It also finds this table, although the
    // prepared file did not contain it.
    EXPECT_TRUE(db.TableExists("TEMPTRIGGERDATA"));
    // A newer file is not filled up with the tables this version knows.
    EXPECT_FALSE(db.TableExists("Terminals"));
}

TEST(BVDBOpen, AnEmptyFileIsCreatedAfresh)
{
    CScratchDir dir;
    const std::string path = dir.File("Corviskline.db");
    // A file of zero length holds no schema at all, so it is treated like a new database and gets
    // version 9 instead of being refused.
    WriteBytes(path, "");
    CBVDB db;
    db.SetFileName(path);
    EXPECT_EQ(db.Open(), 0);
    EXPECT_TRUE(db.IsNew());
    EXPECT_EQ(db.ReadVersion(), 9);
}

}  // namespace

/*
 * Checks the temporary tables, triggers and indexes that a database connection gets when it is
 * opened. The fixture opens a CBVDB on a fresh file; the tests then change runtime tables through
 * the raw SQLite handle, and the triggers turn those changes into rows of temptriggerdata, which
 * Records() reads back. Two further tests call CreateRuntimeTables directly, once on a connection
 * that already has its tables and once on a foreign connection where one name is taken.
 */
#include "BVDB.h"
#include "RawDb.h"
#include "RuntimeTables.h"
#include "SchemaStatements.h"

#include <gtest/gtest.h>

namespace {

// The trigger records the user name with its terminating zero byte.
const std::string kUser = std::string("tester") + '\0';

class RuntimeTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db.SetFileName(m_folder.File("Corviskline.db"));
        // A failed assertion in SetUp makes gtest skip the test body, so the tests use m_handle
        // without checking it.
        ASSERT_EQ(m_db.Open(), 0);
        // The name set here is what the triggers write into the user column, where the expected
        // rows have it as kUser.
        m_db.SetUserName("tester");
        m_handle = m_db.GetHandle();
    }

    // Change records in the order of their id. An unset column reads back as "<null>". Of the
    // third and fourth recorded columns only the names are selected, so a wrong value there would
    // go unnoticed by the tests that compare these rows.
    TextRows Records()
    {
        return ReadRows(m_handle, "select [table],rowkey,operation,user,global,DataColumnName_0,DataColumnValue_0,"
                         "DataColumnName_1,DataColumnValue_1,DataColumnName_2,DataColumnName_3 "
                         "from temptriggerdata order by id");
    }

    // Members are destroyed in reverse order, so the database object goes before the folder object
    // that holds its file. The handle is borrowed from m_db and must not be closed here.
    CScratchDir m_folder;
    CBVDB m_db;
    sqlite3* m_handle = nullptr;
};

TEST_F(RuntimeTablesTest, CreatesEveryTableTriggerAndIndexEmptyAndOnlyOnTheConnection)
{
    int triggers = 0;
    for (const RuntimeTableDefinition& runtime : RuntimeTables()) {
        SCOPED_TRACE(runtime.table.name);
        EXPECT_TRUE(SchemaHasTable(m_handle, "temp", runtime.table.name));
        EXPECT_EQ(ReadValue(m_handle, "select count(*) from temp.\"" + runtime.table.name + "\""), "0");
        // One trigger each for insert, update and delete. The sum is compared below with what the
        // connection really holds, so a tracked table that lacks one of its triggers shows up as a
        // wrong total.
        if (runtime.table.tracking) triggers += 3;
    }
    // The size and the first name are written out because the loop above takes its list from
    // RuntimeTables() itself and would not notice an entry missing from it. Adding a table means
    // raising this number.
    EXPECT_EQ(RuntimeTables().size(), 42u);
    EXPECT_EQ(RuntimeTables().front().table.name, "temptriggerdata");
    // Besides the change tracking and the delete guards: the two that limit a command row's permission.
    EXPECT_EQ(ReadValue(m_handle, "select count(*) from sqlite_temp_master where type='trigger' and name not like "
                                  "'DeleteGuard %'"),
              std::to_string(triggers + 2));
    EXPECT_EQ(ReadValue(m_handle, "select count(*) from sqlite_temp_master where type='trigger' and tbl_name='TerminalCommands' "
                                  "and name like 'LimitCommandPermission%'"),
              "2");
    // SQLite keeps a null sql for the indexes it makes by itself for UNIQUE and PRIMARY KEY
    // constraints; the condition leaves only those created by a statement. The expected names must
    // stay sorted, as the query orders by name.
    EXPECT_EQ(ReadColumn(m_handle, "select name from sqlite_temp_master where type='index' and sql is not null order by name"),
              (std::vector<std::string>{"CameracapModelIndex", "MonitorConnections_TerminalId_Index",
                                        "OverlayStatus_TerminalId_Index", "TermcapModelIndex",
                                        "TerminalArp_IPAddress_Index", "TerminalProperties_TerminalId_Index",
                                        "TerminalStats_Mac_Index", "UserProperties_UserId_Index"}));
    // SQLite stores the statement's text without the TEMP word, and the comparison is exact, so
    // even a changed space in the definition fails here.
    EXPECT_EQ(ReadValue(m_handle, "select sql from sqlite_temp_master where name='Locks'"),
              "CREATE TABLE Locks ([id] integer primary key default 0,[table] text,[object] text,[LockedBy] integer,"
              "UNIQUE([table],object))");
    // Autocommit is 1 only outside a transaction: creating the tables has left none open.
    EXPECT_EQ(sqlite3_get_autocommit(m_handle), 1);

    // A temp schema belongs to one connection. The second connection to the same file must see
    // neither temp objects nor tables of these names in main, which proves that nothing was
    // written to the file.
    CPlainDb other(m_folder.File("Corviskline.db"));
    EXPECT_EQ(ReadValue(other.Handle(), "select count(*) from sqlite_temp_master"), "0");
    for (const RuntimeTableDefinition& runtime : RuntimeTables())
        EXPECT_FALSE(SchemaHasTable(other.Handle(), "main", runtime.table.name)) << runtime.table.name;
}

TEST_F(RuntimeTablesTest, LocksRecordEveryChangeWithBracketedName)
{
    ASSERT_EQ(Exec(m_handle, "insert into Locks ([table],object,LockedBy) values ('Terminals','12',7)"), SQLITE_OK);
    // Refused by UNIQUE([table],object) although LockedBy differs. The refused insert leaves no
    // record and uses up no id, so the next row gets 2.
    EXPECT_NE(Exec(m_handle, "insert into Locks ([table],object,LockedBy) values ('Terminals','12',8)"), SQLITE_OK);
    ASSERT_EQ(Exec(m_handle, "insert into Locks ([table],object,LockedBy) values ('Terminals','13',8)"), SQLITE_OK);
    ASSERT_EQ(Exec(m_handle, "delete from Locks where object='12'"), SQLITE_OK);

    // The rowkey is the row's id, numbered by SQLite from 1 in spite of the column's default of 0.
    // The delete record carries the values of the row that is gone: key 1, object 12.
    EXPECT_EQ(Records(), (TextRows{
                             {"Locks", "1", "insert", kUser, "1", "[table]", "Terminals", "object", "12", "<null>", "<null>"},
                             {"Locks", "2", "insert", kUser, "1", "[table]", "Terminals", "object", "13", "<null>", "<null>"},
                             {"Locks", "1", "delete", kUser, "1", "[table]", "Terminals", "object", "12", "<null>", "<null>"},
                         }));
}

TEST_F(RuntimeTablesTest, TablesRecordTheirFlagAndColumnsOrNothing)
{
    // The triggers fire once for each changed row. The first update meets an empty
    // MonitorConnections and records nothing, so six statements give five records.
    // TerminalCommands is the one here whose global flag is 0, and UserLogin's rowkey is its
    // TerminalId, 9.
    ASSERT_EQ(Exec(m_handle, "insert into TerminalCommands (TermId,Cmd) values (4,'reboot');"
                        "insert into TerminalStats (Mac) values ('00:11');"
                        "insert into UserLogin (TerminalId,UserId,Time) values (9,3,100);"
                        "update MonitorConnections set State='UP';"
                        "insert into MonitorConnections (Mac,BrevaneIp,TerminalId) values ('00:11','10.0.0.1',9);"
                        "update MonitorConnections set State='UP';"),
              SQLITE_OK);
    EXPECT_EQ(Records(), (TextRows{
                             {"TerminalCommands", "1", "insert", kUser, "0", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
                             {"TerminalStats", "1", "insert", kUser, "1", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
                             {"UserLogin", "9", "insert", kUser, "1", "TerminalId", "9", "UserId", "3", "<null>", "<null>"},
                             {"MonitorConnections", "1", "insert", kUser, "1", "Mac", "00:11", "TerminalId", "9", "State", "BrevaneIp"},
                             {"MonitorConnections", "1", "update", kUser, "1", "Mac", "00:11", "TerminalId", "9", "State", "BrevaneIp"},
                         }));

    // The old records are deleted first, so the count of 0 speaks only for the six inserts after
    // it, which go into tables without change tracking.
    ASSERT_EQ(Exec(m_handle, "delete from temptriggerdata;"
                        "insert into TerminalServerProcesses (ProcessId) values (1);"
                        "insert into TerminalServerProcessors (DeviceId) values ('CPU_Total');"
                        "insert into TerminalServerSessions (SessionId) values (2);"
                        "insert into MulticastFailures (IPAddress) values ('10.0.0.5');"
                        "insert into TerminalCapabilities (Model) values ('m');"
                        "insert into CameraCapabilities (Model) values ('m');"),
              SQLITE_OK);
    EXPECT_EQ(ReadValue(m_handle, "select count(*) from temptriggerdata"), "0");
}

TEST_F(RuntimeTablesTest, DefaultsAndKeysHold)
{
    // Each insert names just a few columns, so what is read below comes from the defaults.
    // Hostname has none and stays null.
    ASSERT_EQ(Exec(m_handle, "insert into TerminalStats (Mac) values ('00:11');"
                        "insert into MonitorConnections (Mac,BrevaneIp) values ('00:11','10.0.0.1');"
                        "insert into EvenloadLoad (ServerId,GroupId) values (1,2);"
                        "insert into MulticastFailures (IPAddress) values ('10.0.0.5');"
                        "insert into VMJobs (ServerId,JobId,Property) values (1,2,'p');"
                        "insert into VMRecentJobs (ServerId,JobId,Property) values (1,'task-2','p');"
                        "insert into EmailMessages ([To]) values ('ops');"
                        "insert into TerminalServerSessions (SessionId) values (2);"),
              SQLITE_OK);
    EXPECT_EQ(ReadRows(m_handle, "select IPAddress,FirmwareVersion,HardwareModel,BootromVersion,Hostname from TerminalStats"),
              (TextRows{{"0.0.0.0", "Unknown", "Unknown", "Unknown", "<null>"}}));
    EXPECT_EQ(ReadValue(m_handle, "select State from MonitorConnections"), "DOWN");
    // The decimal point shows that the value is held as a real; an integer would read back as
    // "-1", as ServerId does below.
    EXPECT_EQ(ReadValue(m_handle, "select Load from EvenloadLoad"), "-1.0");
    EXPECT_EQ(ReadValue(m_handle, "select FailCount from MulticastFailures"), "1");
    // UNION ALL keeps equal rows. A plain UNION would merge the two empty values into one and hide
    // which table gave it.
    EXPECT_EQ(ReadColumn(m_handle, "select Value from VMJobs union all select Value from VMRecentJobs"),
              (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ReadRows(m_handle, "select [From],Subject from EmailMessages"), (TextRows{{"brevane", "Brevane"}}));
    EXPECT_EQ(ReadValue(m_handle, "select ServerId from TerminalServerSessions"), "-1");

    // Each statement repeats the values of a row inserted above. The exact code is compared
    // because a misspelled statement would fail as well, but not with SQLITE_CONSTRAINT.
    for (const char* duplicate : {"insert into MonitorConnections (Mac,BrevaneIp) values ('00:11','10.0.0.1')",
                                  "insert into EvenloadLoad (ServerId,GroupId) values (1,2)",
                                  "insert into VMJobs (ServerId,JobId,Property) values (1,2,'p')"})
        EXPECT_EQ(Exec(m_handle, duplicate), SQLITE_CONSTRAINT) << duplicate;
}

TEST_F(RuntimeTablesTest, SecondCreationFailsQuietlyAndChangesNothing)
{
    // This row would be lost if the second creation dropped and rebuilt the table, even with an
    // identical schema.
    ASSERT_EQ(Exec(m_handle, "insert into Locks ([table],object) values ('Tree','1')"), SQLITE_OK);
    const TextRows schema = ReadRows(m_handle, "select type,name,sql from sqlite_temp_master order by name");

    // The return value alone proves little: 0 also comes back in the next test, where one table
    // cannot be created. Hence the comparison of schema and rows.
    EXPECT_EQ(m_db.CreateRuntimeTables(nullptr), 0);
    EXPECT_EQ(ReadRows(m_handle, "select type,name,sql from sqlite_temp_master order by name"), schema);
    EXPECT_EQ(ReadValue(m_handle, "select count(*) from Locks"), "1");
    EXPECT_EQ(sqlite3_get_autocommit(m_handle), 1);
}

TEST(RuntimeTablesCreation, ATableThatCannotBeCreatedStopsNothingAfterIt)
{
    CScratchDir folder;
    CBVDB db;
    // Opening this class does not create the runtime tables, so the name UserLogin is still free
    // for the table that gets in the way. The CBVDB itself is never opened; it works on the
    // connection passed to it.
    CSqlConn other(folder.File("other.db"));
    ASSERT_EQ(other.Open(), SQLITE_OK);
    sqlite3* handle = other.GetHandle();
    ASSERT_EQ(Exec(handle, "create temp table UserLogin (x)"), SQLITE_OK);

    EXPECT_EQ(db.CreateRuntimeTables(&other), 0);
    // The table that was there first keeps its single column x; it is neither replaced nor
    // altered.
    EXPECT_EQ(ReadValue(handle, "select sql from sqlite_temp_master where name='UserLogin'"), "CREATE TABLE UserLogin (x)");
    EXPECT_TRUE(SchemaHasTable(handle, "temp", "UserProperties"));
    EXPECT_TRUE(SchemaHasTable(handle, "temp", "VMObject"));
    EXPECT_EQ(ReadValue(handle, "select count(*) from sqlite_temp_master where name='UserPropertiesInsertTrigger'"), "1");
    EXPECT_EQ(sqlite3_get_autocommit(handle), 1);
}

}  // namespace

#include "RawDb.h"
#include "RuntimeTables.h"
#include "SchemaStatements.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

class RuntimeTablesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CreateRuntimeTables(m_db.Handle()), 0); }

    Rows Records()
    {
        return m_db.Rows("select [table],rowkey,operation,user,global,DataColumnName_0,DataColumnValue_0,"
                         "DataColumnName_1,DataColumnValue_1,DataColumnName_2,DataColumnName_3 "
                         "from temptriggerdata order by id");
    }

    CTestFolder m_folder;
    CRawDb m_db{m_folder.File("config.db")};
};

TEST_F(RuntimeTablesTest, CreatesEveryTableTriggerAndIndexEmptyAndOnlyOnTheConnection)
{
    int triggers = 0;
    for (const RuntimeTableDefinition& runtime : RuntimeTables()) {
        SCOPED_TRACE(runtime.table.name);
        EXPECT_TRUE(SchemaHasTable(m_db.Handle(), "temp", runtime.table.name));
        EXPECT_EQ(m_db.Value("select count(*) from temp.\"" + runtime.table.name + "\""), "0");
        if (runtime.table.tracking) triggers += 3;
    }
    EXPECT_EQ(RuntimeTables().size(), 42u);
    EXPECT_EQ(RuntimeTables().front().table.name, "temptriggerdata");
    EXPECT_EQ(m_db.Value("select count(*) from sqlite_temp_master where type='trigger'"), std::to_string(triggers));
    EXPECT_EQ(m_db.Column("select name from sqlite_temp_master where type='index' and sql is not null order by name"),
              (std::vector<std::string>{"CameracapModelIndex", "OverlayStatus_TerminalId_Index", "TermcapModelIndex"}));
    EXPECT_EQ(m_db.Value("select sql from sqlite_temp_master where name='Locks'"),
              "CREATE TABLE Locks ([id] integer primary key default 0,[table] text,[object] text,[LockedBy] integer,"
              "UNIQUE([table],object))");
    EXPECT_EQ(sqlite3_get_autocommit(m_db.Handle()), 1);

    CRawDb other(m_folder.File("config.db"));
    EXPECT_EQ(other.Value("select count(*) from sqlite_master"), "0");
}

TEST_F(RuntimeTablesTest, LocksRecordEveryChangeWithBracketedName)
{
    ASSERT_EQ(m_db.Exec("insert into Locks ([table],object,LockedBy) values ('Terminals','12',7)"), SQLITE_OK);
    EXPECT_NE(m_db.Exec("insert into Locks ([table],object,LockedBy) values ('Terminals','12',8)"), SQLITE_OK);
    ASSERT_EQ(m_db.Exec("insert into Locks ([table],object,LockedBy) values ('Terminals','13',8)"), SQLITE_OK);
    ASSERT_EQ(m_db.Exec("delete from Locks where object='12'"), SQLITE_OK);

    EXPECT_EQ(Records(), (Rows{
                             {"Locks", "1", "insert", "tester", "1", "[table]", "Terminals", "object", "12", "<null>", "<null>"},
                             {"Locks", "2", "insert", "tester", "1", "[table]", "Terminals", "object", "13", "<null>", "<null>"},
                             {"Locks", "1", "delete", "tester", "1", "[table]", "Terminals", "object", "12", "<null>", "<null>"},
                         }));
}

TEST_F(RuntimeTablesTest, TablesRecordTheirFlagAndColumnsOrNothing)
{
    ASSERT_EQ(m_db.Exec("insert into TerminalCommands (TermId,Cmd) values (4,'reboot');"
                        "insert into TerminalStats (Mac) values ('00:11');"
                        "insert into UserLogin (TerminalId,UserId,Time) values (9,3,100);"
                        "update MonitorConnections set State='UP';"
                        "insert into MonitorConnections (Mac,BrevaneIp,TerminalId) values ('00:11','10.0.0.1',9);"
                        "update MonitorConnections set State='UP';"),
              SQLITE_OK);
    EXPECT_EQ(Records(), (Rows{
                             {"TerminalCommands", "1", "insert", "tester", "0", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
                             {"TerminalStats", "1", "insert", "tester", "1", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"},
                             {"UserLogin", "9", "insert", "tester", "1", "TerminalId", "9", "UserId", "3", "<null>", "<null>"},
                             {"MonitorConnections", "1", "insert", "tester", "1", "Mac", "00:11", "TerminalId", "9", "State", "BrevaneIp"},
                             {"MonitorConnections", "1", "update", "tester", "1", "Mac", "00:11", "TerminalId", "9", "State", "BrevaneIp"},
                         }));

    ASSERT_EQ(m_db.Exec("delete from temptriggerdata;"
                        "insert into TerminalServerProcesses (ProcessId) values (1);"
                        "insert into TerminalServerProcessors (DeviceId) values ('CPU_Total');"
                        "insert into TerminalServerSessions (SessionId) values (2);"
                        "insert into MulticastFailures (IPAddress) values ('10.0.0.5');"
                        "insert into TerminalCapabilities (Model) values ('m');"
                        "insert into CameraCapabilities (Model) values ('m');"),
              SQLITE_OK);
    EXPECT_EQ(m_db.Value("select count(*) from temptriggerdata"), "0");
}

TEST_F(RuntimeTablesTest, DefaultsAndKeysHold)
{
    ASSERT_EQ(m_db.Exec("insert into TerminalStats (Mac) values ('00:11');"
                        "insert into MonitorConnections (Mac,BrevaneIp) values ('00:11','10.0.0.1');"
                        "insert into EvenloadLoad (ServerId,GroupId) values (1,2);"
                        "insert into MulticastFailures (IPAddress) values ('10.0.0.5');"
                        "insert into VMJobs (ServerId,JobId,Property) values (1,2,'p');"
                        "insert into VMRecentJobs (ServerId,JobId,Property) values (1,'task-2','p');"
                        "insert into EmailMessages ([To]) values ('ops');"
                        "insert into TerminalServerSessions (SessionId) values (2);"),
              SQLITE_OK);
    EXPECT_EQ(m_db.Rows("select IPAddress,FirmwareVersion,HardwareModel,BootromVersion,Hostname from TerminalStats"),
              (Rows{{"0.0.0.0", "Unknown", "Unknown", "Unknown", "<null>"}}));
    EXPECT_EQ(m_db.Value("select State from MonitorConnections"), "DOWN");
    EXPECT_EQ(m_db.Value("select Load from EvenloadLoad"), "-1.0");
    EXPECT_EQ(m_db.Value("select FailCount from MulticastFailures"), "1");
    EXPECT_EQ(m_db.Column("select Value from VMJobs union all select Value from VMRecentJobs"),
              (std::vector<std::string>{"", ""}));
    EXPECT_EQ(m_db.Rows("select [From],Subject from EmailMessages"), (Rows{{"brevane", "Brevane"}}));
    EXPECT_EQ(m_db.Value("select ServerId from TerminalServerSessions"), "-1");

    for (const char* duplicate : {"insert into MonitorConnections (Mac,BrevaneIp) values ('00:11','10.0.0.1')",
                                  "insert into EvenloadLoad (ServerId,GroupId) values (1,2)",
                                  "insert into VMJobs (ServerId,JobId,Property) values (1,2,'p')"})
        EXPECT_EQ(m_db.Exec(duplicate), SQLITE_CONSTRAINT) << duplicate;
}

TEST_F(RuntimeTablesTest, SecondCreationFailsQuietlyAndChangesNothing)
{
    ASSERT_EQ(m_db.Exec("insert into Locks ([table],object) values ('Tree','1')"), SQLITE_OK);
    const Rows schema = m_db.Rows("select type,name,sql from sqlite_temp_master order by name");

    EXPECT_EQ(CreateRuntimeTables(m_db.Handle()), 0);
    EXPECT_EQ(m_db.Rows("select type,name,sql from sqlite_temp_master order by name"), schema);
    EXPECT_EQ(m_db.Value("select count(*) from Locks"), "1");
    EXPECT_EQ(sqlite3_get_autocommit(m_db.Handle()), 1);
}

TEST(RuntimeTablesCreation, ATableThatCannotBeCreatedStopsNothingAfterIt)
{
    CTestFolder folder;
    CRawDb db(folder.File("config.db"));
    ASSERT_EQ(db.Exec("create temp table UserLogin (x)"), SQLITE_OK);

    EXPECT_EQ(CreateRuntimeTables(db.Handle()), 0);
    EXPECT_EQ(db.Value("select sql from sqlite_temp_master where name='UserLogin'"), "CREATE TABLE UserLogin (x)");
    EXPECT_TRUE(SchemaHasTable(db.Handle(), "temp", "UserProperties"));
    EXPECT_TRUE(SchemaHasTable(db.Handle(), "temp", "VMObject"));
    EXPECT_EQ(db.Value("select count(*) from sqlite_temp_master where name='UserPropertiesInsertTrigger'"), "1");
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
}

}  // namespace

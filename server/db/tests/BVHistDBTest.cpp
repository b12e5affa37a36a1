/*
 * Checks the history database: what a new file contains, how inserted events and measurements are
 * recorded and announced, and how older files are upgraded. The fixture installs a message queue
 * as the application window, so change notifications can be read back after a write. Tests open
 * the database themselves, because some must first place an older file at its path. Events pass
 * through triggers into triggerdata and are collected by a fetch, whereas measurements have no
 * triggers.
 */
#include "BVHistDB.h"
#include "BrevaneWindow.h"
#include "DataTable.h"
#include "RawDb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class HistoryDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler does nothing, because the tests take the messages out of the queue
        // themselves.
        m_queue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_TRUE(m_queue);
        SetBrevaneWindow(m_queue);
    }
    void TearDown() override
    {
        // The window is cleared before the queue is closed, so nothing is left pointing at a
        // closed queue.
        SetBrevaneWindow(nullptr);
        m_queue->Close();
    }

    // Empties the queue and returns the wParam of each database change message in arrival order,
    // dropping other messages. As it drains the queue, a call also resets it for the next check.
    std::vector<WPARAM> Notifications()
    {
        std::vector<WPARAM> indexes;
        MSG msg;
        while (m_queue->PeekMessage(msg))
            if (msg.message == WM_DATABASE_CHANGED) indexes.push_back(msg.wParam);
        return indexes;
    }

    int OpenHistory()
    {
        m_db.SetFileName(m_folder.File("CKHistory.db"));
        return m_db.Open();
    }

    CScratchDir m_folder;
    std::shared_ptr<CMessageQueue> m_queue;
    CBVHistDB m_db;
};

TEST_F(HistoryDatabase, NewFileHasItsTablesTheVersionRowAndNothingElse)
{
    ASSERT_EQ(OpenHistory(), 0);
    sqlite3* db = m_db.GetHandle();
    EXPECT_TRUE(m_db.IsNew());
    EXPECT_EQ(ReadColumn(db, "select name from sqlite_master where type='table' order by name"),
              (std::vector<std::string>{"EventHistory", "HistoricalData", "Version", "triggerdata"}));
    // Only EventHistory has change triggers, so rows in HistoricalData leave no change records.
    EXPECT_EQ(ReadColumn(db, "select name from sqlite_master where type='trigger' order by name"),
              (std::vector<std::string>{"EventHistoryDeleteTrigger", "EventHistoryInsertTrigger",
                                        "EventHistoryUpdateTrigger"}));
    // The connection's own: the guard of the events' deletes.
    EXPECT_EQ(ReadColumn(db, "select name from sqlite_temp_master"), std::vector<std::string>{"DeleteGuard main.EventHistory"});
    EXPECT_EQ(ReadRows(db, "select * from Version"), (TextRows{{"9"}}));
    for (const char* table : {"EventHistory", "HistoricalData", "triggerdata"})
        EXPECT_EQ(ReadValue(db, std::string("select count(*) from ") + table), "0") << table;
    // SQLite reports synchronous mode NORMAL as 1.
    EXPECT_EQ(ReadValue(db, "PRAGMA synchronous"), "1");

    struct stat status {};
    ASSERT_EQ(stat(m_folder.File("CKHistory.db").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The first connection is closed before a second object opens the same file. IsNew must then
    // be false, since it tells whether this open created the database.
    m_db.Close();
    CBVHistDB again;
    again.SetFileName(m_folder.File("CKHistory.db"));
    ASSERT_EQ(again.Open(), 0);
    EXPECT_FALSE(again.IsNew());
}

TEST_F(HistoryDatabase, EventsAreRecordedAndNotifiedMeasurementsAreNotReplicated)
{
    ASSERT_EQ(OpenHistory(), 0);
    // Throws away whatever opening the database may have posted, so the next check counts only the
    // insert.
    Notifications();

    m_db.SetReplicable(true);
    EXPECT_EQ(m_db.ExecuteBatch({"insert into EventHistory (Parameter,ObjectType,ObjectId) values ('Boot','terminal',10)"}),
              SQLITE_OK);
    EXPECT_TRUE(m_db.IsReplicable());
    EXPECT_EQ(Notifications(), (std::vector<WPARAM>{1}));

    m_db.SetReplicable(true);
    EXPECT_EQ(m_db.ExecuteBatch({"insert into HistoricalData (Parameter,Machine,Value) values ('FreeMemory','ts1',12.5)"}),
              SQLITE_OK);
    // Writing a measurement clears the flag that the event insert above left set.
    EXPECT_FALSE(m_db.IsReplicable());

    CDataTable records;
    ASSERT_EQ(m_db.FetchTriggerData(records), SQLITE_OK);
    // Two rows were inserted but there is one record, because the measurement has no trigger to
    // write one.
    ASSERT_EQ(records.GetRowCount(), 1);
    EXPECT_EQ(records.GetString(0, "table"), "EventHistory");
    EXPECT_EQ(records.GetString(0, "operation"), "insert");
    EXPECT_EQ(records.GetInt64(0, "global"), 0);
    EXPECT_EQ(records.GetString(0, "DataColumnName_0"), "id");
    EXPECT_EQ(records.GetString(0, "DataColumnValue_0"), "1");
    EXPECT_EQ(records.GetString(0, "DataColumnName_1"), "ObjectType");
    EXPECT_EQ(records.GetString(0, "DataColumnValue_1"), "terminal");
    EXPECT_EQ(records.GetString(0, "DataColumnName_2"), "ObjectId");
    EXPECT_EQ(records.GetString(0, "DataColumnValue_2"), "10");
    // The fetch removes the records it returns.
    EXPECT_EQ(ReadValue(m_db.GetHandle(), "select count(*) from triggerdata"), "0");
}

TEST_F(HistoryDatabase, UpgradeAddsSeverityOnlyToVersionOne)
{
    // None of the files has a Severity column at first. The upgrade adds it when starting from
    // version 1 but not from 5 or 8, and all three must end at version 9.
    for (int version : {1, 5, 8}) {
        SCOPED_TRACE(version);
        // A folder for each version keeps the file of one round out of the next.
        CScratchDir folder;
        const std::string path = folder.File("CKHistory.db");
        {
            // Lives in its own block so that it is destroyed before the class under test opens the
            // file.
            CPlainDb file(path);
            ASSERT_EQ(Exec(file.Handle(), "create table Version ([Version] integer);"
                                          "create table EventHistory ([id] integer primary key default 0,"
                                          "[Parameter] text,[Value] text,[ObjectType] text,[ObjectId] integer,"
                                          "[ObjectName] text,[Description] text,[User] text,[Timestamp] integer);"
                                          "insert into EventHistory (Parameter) values ('Boot');"
                                          "insert into Version values (" + std::to_string(version) + ")"),
                      SQLITE_OK);
        }
        CBVHistDB db;
        db.SetFileName(path);
        ASSERT_EQ(db.Open(), 0) << db.GetOpenError();
        EXPECT_FALSE(db.IsNew());
        EXPECT_EQ(db.ReadVersion(), 9);
        EXPECT_EQ(ReadValue(db.GetHandle(), "select count(*) from pragma_table_info('EventHistory') where name='Severity'"),
                  version == 1 ? "1" : "0");
        // The row written under the old schema must survive the upgrade.
        EXPECT_EQ(ReadValue(db.GetHandle(), "select Parameter from EventHistory"), "Boot");
    }
}

TEST_F(HistoryDatabase, FailedUpgradeKeepsTheOldVersion)
{
    const std::string path = m_folder.File("CKHistory.db");
    // The file claims version 1 but has no EventHistory table, so adding the column has to fail.
    // The temporary connection ends with this statement, before the bytes are read.
    ASSERT_EQ(Exec(CPlainDb(path).Handle(), "create table Version ([Version] integer); insert into Version values (1)"),
              SQLITE_OK);
    const std::string before = ReadBytes(path);

    EXPECT_EQ(OpenHistory(), SQLITE_ERROR);
    // Equal bytes mean that the version is still 1 and no part of the upgrade stayed behind.
    EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace

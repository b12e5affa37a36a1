/*
 * Runs the functions that create and upgrade the history tables directly on a raw database handle,
 * each time in a scratch folder. A new file starts at version 9, with triggers that log changes to
 * events in triggerdata. An older file is raised to 9 with its rows kept, or stays at its old
 * version when a step fails. Both outcomes must leave the connection outside a transaction.
 */
#include "HistoryTables.h"
#include "RawDb.h"
#include "SchemaStatements.h"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(HistoryTables, NewFileHasItsTablesTheVersionRowAndNothingElse)
{
    CTestFolder folder;
    CRawDb db(folder.File("CKHistory.db"));
    EXPECT_EQ(CreateHistoryTables(db.Handle()), 0);

    // SQLite compares names byte by byte by default, so capitals sort before small letters and
    // triggerdata comes last.
    EXPECT_EQ(db.Column("select name from sqlite_master where type='table' order by name"),
              (std::vector<std::string>{"EventHistory", "HistoricalData", "Version", "triggerdata"}));
    EXPECT_EQ(db.Column("select name from sqlite_master where type='trigger' order by name"),
              (std::vector<std::string>{"EventHistoryDeleteTrigger", "EventHistoryInsertTrigger",
                                        "EventHistoryUpdateTrigger"}));
    EXPECT_EQ(db.Rows("select * from Version"), (Rows{{"9"}}));
    for (const char* table : {"EventHistory", "HistoricalData", "triggerdata"})
        EXPECT_EQ(db.Value(std::string("select count(*) from ") + table), "0") << table;
    // A value of 1 means that no transaction is open, so the tables are already committed when the
    // function returns.
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
}

TEST(HistoryTables, EventsAreRecordedMeasurementsAreNotAndTheFetchClears)
{
    CTestFolder folder;
    CRawDb db(folder.File("CKHistory.db"));
    CreateHistoryTables(db.Handle());

    ASSERT_EQ(db.Exec("insert into HistoricalData (Parameter,Machine,Value) values ('FreeMemory','ts1',12.5)"),
              SQLITE_OK);
    ASSERT_EQ(db.Exec("insert into EventHistory (Parameter,ObjectType,ObjectId) values ('Boot','terminal',10)"),
              SQLITE_OK);
    // The trigger fills the numbered name and value pairs from 0 upwards, here with id, ObjectType
    // and ObjectId, and leaves the next name null. The single row also shows that the insert into
    // HistoricalData was not recorded.
    EXPECT_EQ(db.Rows(std::string("select [table],rowkey,operation,global,DataColumnName_0,DataColumnValue_0,"
                                  "DataColumnName_1,DataColumnValue_1,DataColumnName_2,DataColumnValue_2,"
                                  "DataColumnName_3 from triggerdata")),
              (Rows{{"EventHistory", "1", "insert", "0", "id", "1", "ObjectType", "terminal", "ObjectId", "10",
                     "<null>"}}));
    // Running the fetch also empties triggerdata, so a change is handed out once.
    ASSERT_EQ(db.Exec(kHistoryFetchSql), SQLITE_OK);
    EXPECT_EQ(db.Value("select count(*) from triggerdata"), "0");
}

TEST(HistoryTables, UpgradeAddsSeverityOnlyToVersionOne)
{
    for (int version : {1, 5, 8}) {
        SCOPED_TRACE(version);
        CTestFolder folder;
        CRawDb db(folder.File("CKHistory.db"));
        // The table is made without Severity for all three versions. If the column is still absent
        // after an upgrade from 5 or 8, the step that adds it was skipped; for a file that already
        // had the column, SQLite would refuse to add it again.
        ASSERT_EQ(db.Exec("create table Version ([Version] integer);"
                          "create table EventHistory ([id] integer primary key default 0,[Parameter] text,"
                          "[Value] text,[ObjectType] text,[ObjectId] integer,[ObjectName] text,"
                          "[Description] text,[User] text,[Timestamp] integer);"
                          "insert into EventHistory (Parameter) values ('Boot');"
                          "insert into Version values (" + std::to_string(version) + ")"),
                  SQLITE_OK);

        EXPECT_EQ(UpgradeHistory(db.Handle(), version), SQLITE_OK) << db.Error();
        EXPECT_EQ(db.Value("select Version from Version"), "9");
        const std::string severity = db.Value("select count(*) from pragma_table_info('EventHistory') "
                                              "where name='Severity'");
        EXPECT_EQ(severity, version == 1 ? "1" : "0");
        // The row inserted before the upgrade must survive it, whichever steps ran.
        EXPECT_EQ(db.Value("select Parameter from EventHistory"), "Boot");
    }
}

TEST(HistoryTables, FailedUpgradeKeepsTheOldVersion)
{
    CTestFolder folder;
    CRawDb db(folder.File("CKHistory.db"));
    // There is no EventHistory table, so the step that adds Severity for version 1 has nothing to
    // alter and fails.
    ASSERT_EQ(db.Exec("create table Version ([Version] integer); insert into Version values (1)"), SQLITE_OK);

    EXPECT_NE(UpgradeHistory(db.Handle(), 1), SQLITE_OK);
    // The number must not move ahead of the schema: with 1 still stored, a later upgrade starts
    // again from the same step.
    EXPECT_EQ(db.Value("select Version from Version"), "1");
    // A failure must also end the transaction, or later statements on this connection would run
    // inside it.
    EXPECT_EQ(sqlite3_get_autocommit(db.Handle()), 1);
}

}  // namespace

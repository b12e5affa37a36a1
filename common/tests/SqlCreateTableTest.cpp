/*
 * Checks the SQL text that CSqlCreateTable assembles from a name, columns, constraints and flags,
 * and what running it does to a database. The first two tests compare GetSql with expected text
 * and need no connection. The fixture tests call Execute on conn_, which creates the table and
 * then its triggers, and read the outcome back from sqlite_master or from rows a trigger wrote.
 */
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlCreateTable.h"
#include "SqlQuery.h"

#include "SqlTestDatabase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(SqlCreateTable, BuildsTheCreateText)
{
    CSqlCreateTable idOnly("T", true);
    CSqlCreateTable named("T", true);
    named.AddTextColumn("Name", "NOT NULL");
    CSqlCreateTable temp("Locks", false);
    temp.SetTemporary(true);
    temp.AddIntegerColumn("TerminalId");
    temp.AddColumn("a.b", "varchar(20)");
    temp.AddRealColumn("r");
    temp.AddBlobColumn("Data");
    temp.AddTableConstraint("UNIQUE (TerminalId)");

    // The cases hold references, so the builders must outlive this array. Brackets go round each
    // part of a dotted name: a.b becomes [a].[b], not [a.b].
    struct Case { const CSqlCreateTable& builder; const char* sql; } cases[] = {
        {idOnly, "CREATE TABLE T ([id] integer primary key default 0);"},
        {named, "CREATE TABLE T ([id] integer primary key default 0,[Name] text NOT NULL);"},
        {temp, "CREATE TEMP TABLE Locks ([TerminalId] integer,[a].[b] varchar(20),[r] real,[Data] BLOB,"
               "UNIQUE (TerminalId));"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.builder.GetSql(), c.sql);

    CSqlCreateTable nameless(false);
    EXPECT_THROW(nameless.GetSql(), std::invalid_argument);
}

TEST(SqlCreateTable, ResetKeepsNameAndOneIdColumn)
{
    CSqlCreateTable builder("T", true);
    builder.SetTemporary(true);
    builder.AddTextColumn("Name");
    builder.AddTableConstraint("UNIQUE (Name)");
    builder.AddTrigger("t1", "insert", "T", "SELECT 1");
    builder.SetStatementType(CConstructSql::StatementSelect);
    builder.Reset();
    // The 2 counts Other and the id column, which survives Reset. Name, the constraint and TEMP
    // must be gone from the text below.
    EXPECT_EQ(builder.AddTextColumn("Other"), 2);
    EXPECT_EQ(builder.GetSql(), "CREATE TABLE T ([id] integer primary key default 0,[Other] text);");
}

class SqlCreateTableDb : public SqlTestDatabase {};

TEST_F(SqlCreateTableDb, CreatesTableThenTriggersThatRecordTheUser)
{
    CSqlCreateTable log("ChangeLog", false);
    log.AddTextColumn("Who");
    log.AddIntegerColumn("RowId");
    ASSERT_EQ(log.Execute(conn_), SQLITE_OK);

    CSqlCreateTable table("T", true);
    table.AddTextColumn("Name", "NOT NULL");
    // ChangeLog is created first because the trigger's INSERT needs it as soon as a row enters T.
    table.AddTrigger("T_insert", "insert", "T", "INSERT INTO ChangeLog VALUES (getusername(), new.id)");
    ASSERT_EQ(table.Execute(conn_), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT sql FROM sqlite_master WHERE name='T_insert'"),
              "CREATE TRIGGER T_insert after insert ON T FOR EACH ROW BEGIN "
              "INSERT INTO ChangeLog VALUES (getusername(), new.id); END");

    // The name is set after the trigger was made, so getusername() has to fetch it when the
    // trigger fires. In the result, 616C696365 is alice in hex and 7 is new.id.
    conn_.SetUserName("alice");
    CSqlQuery insert;
    insert.SetSql("INSERT INTO T (id, Name) VALUES (7, 'x')");
    ASSERT_EQ(insert.ExecuteOn(conn_), SQLITE_OK);
    // The stored name carries its terminating zero byte.
    EXPECT_EQ(Scalar("SELECT hex(Who) || ':' || RowId FROM ChangeLog"), "616C69636500:7");
}

TEST_F(SqlCreateTableDb, TriggersJoinAnExistingTableAndTheirErrorsAreReported)
{
    CSqlCreateTable table("T", true);
    ASSERT_EQ(table.Execute(conn_), SQLITE_OK);

    // The table exists: the CREATE's error comes back, yet the trigger is made.
    table.AddTrigger("T_delete", "delete", "T", "SELECT 1");
    EXPECT_EQ(table.Execute(conn_), SQLITE_ERROR);
    EXPECT_EQ(Scalar("SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "1");

    // A trigger that cannot be made is reported.
    CSqlCreateTable other("U", true);
    other.AddTrigger("U_bad", "insert", "NoSuchTable", "SELECT 1");
    // This valid trigger follows the failing one: it must still be created, and its success must
    // not hide the earlier error in Execute's result.
    other.AddTrigger("U_good", "update of id", "U", "SELECT 2");
    EXPECT_NE(other.Execute(conn_), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(name) FROM sqlite_master WHERE type='trigger' AND tbl_name='U'"), "U_good");
    EXPECT_NE(CSqlCreateTable::CreateTrigger(conn_, "x", "bogus", "U", "SELECT 1"), SQLITE_OK);
}

}  // namespace

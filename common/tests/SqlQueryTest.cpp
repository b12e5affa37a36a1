/*
 * Checks CSqlQuery directly on a test connection: how result columns get their types, how several
 * statements in one text share variables and one result table, and how errors come back. A
 * time-sliced fetch returns SQLITE_BUSY when it pauses and is called again with the same table;
 * until it finishes, or is finalized or reset, it holds a transaction level on the connection. The
 * stream tests need no database and check the exact bytes of ToBytes and what FromBytes refuses.
 */
#include "DataTable.h"
#include "Serialize.h"
#include "SqlConn.h"
#include "SqlQuery.h"

#include "BusyPrepareQuery.h"
#include "SqlTestDatabase.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

class SqlQueryTest : public SqlTestDatabase {
protected:
    void SetUp() override
    {
        SqlTestDatabase::SetUp();
        ASSERT_EQ(Run("CREATE TABLE t (id integer primary key, v text)"), SQLITE_OK);
    }
};

TEST_F(SqlQueryTest, FillsColumnsByDeclaredTypeOrFirstValue)
{
    ASSERT_EQ(Run("CREATE TABLE k (s string, n integer, i int32, r real, b blob, c varchar(20), d numeric);"
                  "INSERT INTO k VALUES ('05x', -7, 2000000000, 2.5, x'00ff41', 'cc', 1.25), (NULL, 1, 2, 3, NULL, NULL, 4)"),
              SQLITE_OK);
    CSqlQuery query;
    // The expressions have no declared type, so their columns take the type of the first row's
    // value. OVER () makes max a window function that keeps both rows; it gives the larger of -7
    // and 1, hence 1 for e.
    query.SetSql("SELECT *, max([n]) OVER () AS e, 1.5, x'10', NULL FROM k");
    CDataTable table;
    ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
    struct Case { const char* name; int type; std::string first; } cases[] = {
        {"s", CDataColumn::TypeString, "05x"}, {"n", CDataColumn::TypeInt64, "-7"},
        {"i", CDataColumn::TypeUInt, "2000000000"}, {"r", CDataColumn::TypeDouble, "2.5"},
        {"b", CDataColumn::TypeBlob, ""}, {"c", CDataColumn::TypeString, "cc"},
        {"d", CDataColumn::TypeDouble, "1.25"}, {"e", CDataColumn::TypeInt64, "1"},
        {"1.5", CDataColumn::TypeDouble, "1.5"}, {"x'10'", CDataColumn::TypeBlob, ""},
        {"NULL", CDataColumn::TypeString, ""},
    };
    ASSERT_EQ(table.GetColumnCount(), static_cast<int64_t>(std::size(cases)));
    ASSERT_EQ(table.GetRowCount(), 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(table.GetColumnName(static_cast<int64_t>(i)), cases[i].name);
        EXPECT_EQ(table.GetColumnTypeAt(static_cast<int64_t>(i)), cases[i].type);
        if (cases[i].type != CDataColumn::TypeBlob) {
            EXPECT_EQ(table.GetStringAt(0, static_cast<int64_t>(i)), cases[i].first);
        }
    }
    // The literal is split because A is a hex digit and would otherwise join the \xff escape. The
    // length of 3 keeps the leading zero byte from ending the string.
    EXPECT_EQ(table.GetBlobAt(0, 4).GetBytes(), std::string("\0\xff" "A", 3));
    EXPECT_EQ(table.GetStringAt(1, 0), "");
    EXPECT_EQ(table.GetRowState(0), 0);
}

TEST_F(SqlQueryTest, SeveralStatementsStandSideBySide)
{
    ASSERT_EQ(Run("INSERT INTO t VALUES (1, 'a'), (2, 'b')"), SQLITE_OK);
    CSqlQuery query;
    // The four results become four columns of one table, and the blanks after the last semicolon
    // add nothing. The table gets as many rows as the longest result, here 2 from the last SELECT.
    query.SetSql("SELECT 1; SELECT 2; SELECT max([id]) FROM t; SELECT v FROM t ORDER BY id;  ");
    CDataTable table;
    ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
    ASSERT_EQ(table.GetColumnCount(), 4);
    EXPECT_EQ(table.GetColumnName(0), "1");
    EXPECT_EQ(table.GetColumnName(1), "2");
    EXPECT_EQ(table.GetColumnName(2), "max(id)");
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetStringAt(0, 1), "2");
    EXPECT_EQ(table.GetStringAt(0, 2), "2");
    EXPECT_EQ(table.GetStringAt(1, 3), "b");

    // The same table is filled again, so the four old columns have to go. Ids 1 and 2 are taken,
    // which makes the new row's id 3.
    query.SetSql("INSERT INTO t (v) VALUES ('c')");
    ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
    EXPECT_EQ(table.GetColumnCount(), 0);
    EXPECT_EQ(table.GetLastInsertRowId(), 3);
    EXPECT_EQ(table.GetChangeCount(), 1);

    query.SetSql("");
    EXPECT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
    EXPECT_EQ(table.GetRowCount(), 0);
}

TEST_F(SqlQueryTest, BindsVariablesInOrderAcrossStatementsAndReuses)
{
    CSqlQuery insert;
    // Variables are numbered through the whole text: 0 and 1 go to the first INSERT, 2 and 3 to
    // the second.
    insert.SetSql("INSERT INTO t VALUES (?, ?);INSERT INTO t VALUES (?, ?);");
    insert.AddVariable("id", 1);
    insert.AddVariable("v", std::string("it's"));
    insert.AddVariable("id", int64_t{2});
    insert.AddVariable("v", 2.5);
    ASSERT_EQ(insert.ExecuteOn(conn_), SQLITE_OK);
    // The second statement has the same text as the first: it reuses the statement.
    EXPECT_TRUE(insert.IsReused());
    // New values replace the old ones by index. The double -1 lands in a text column and is stored
    // as -1.0; index 4 is one past the end and throws.
    insert.SetVariableInt(0, 3);
    insert.SetVariableString(1, "x");
    insert.SetVariableInt64(2, 4);
    insert.SetVariableDouble(3, -1);
    ASSERT_EQ(insert.ExecuteOn(conn_), SQLITE_OK);
    EXPECT_THROW(insert.SetVariableInt(4, 0), std::invalid_argument);
    EXPECT_EQ(Scalar("SELECT group_concat(id || '=' || v, ' ') FROM t"), "1=it's 2=2.5 3=x 4=-1.0");

    // Placeholders without any variables stay unbound (NULL).
    ASSERT_EQ(Run("INSERT INTO t VALUES (5, ?)"), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT v IS NULL FROM t WHERE id = 5"), "1");

    // Too few variables: an error, and the statement does not run.
    CSqlQuery shortOfOne;
    // The first INSERT needs no variables and runs. The second has two placeholders but one
    // variable, so it fails with SQLITE_RANGE; row 6 stays, since the earlier statement isn't
    // undone.
    shortOfOne.SetSql("INSERT INTO t VALUES (6, 'six'); INSERT INTO t VALUES (?, ?)");
    shortOfOne.AddVariable("id", 7);
    EXPECT_EQ(shortOfOne.ExecuteOn(conn_), SQLITE_RANGE);
    EXPECT_FALSE(shortOfOne.GetErrorText().empty());
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM t WHERE id > 5"), "6");
    EXPECT_EQ(conn_.GetTransactionCount(), 0);
}

TEST_F(SqlQueryTest, FailuresReportCodeAndText)
{
    CSqlQuery query;
    // The second INSERT repeats key 1 and stops the run: the row before it stays and the third
    // statement never starts.
    query.SetSql("INSERT INTO t VALUES (1, 'first'); INSERT INTO t VALUES (1, 'again'); INSERT INTO t VALUES (2, 'never')");
    EXPECT_EQ(query.ExecuteOn(conn_), SQLITE_CONSTRAINT);
    EXPECT_NE(query.GetErrorText().find("UNIQUE"), std::string::npos);
    EXPECT_EQ(Scalar("SELECT group_concat(v) FROM t"), "first");

    query.SetSql("SELEKT 1");
    EXPECT_EQ(query.ExecuteOn(conn_), SQLITE_ERROR);
    EXPECT_NE(query.GetErrorText().find("syntax"), std::string::npos);
    EXPECT_EQ(conn_.GetTransactionCount(), 0);

    CSqlConn closed;
    query.SetSql("SELECT 1");
    EXPECT_EQ(query.ExecuteOn(closed), -1);
    EXPECT_EQ(query.GetErrorText(), "No Sqlite connection");
}

// SQL function that takes its time, so that a fetch needs several slices.
void SleepMs(sqlite3_context* context, int, sqlite3_value** args)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(args[0])));
    sqlite3_result_int(context, 0);
}

TEST_F(SqlQueryTest, TimeSlicedFetchPausesAndContinues)
{
    ASSERT_EQ(sqlite3_create_function(conn_.GetHandle(), "sleepms", 1, SQLITE_UTF8, nullptr, SleepMs, nullptr, nullptr),
              SQLITE_OK);
    CSqlQuery query;
    // Thirty rows at 2 ms or more each take at least 60 ms, several times the slice set below. The
    // second statement shows that the run goes on to later statements after its pauses; its column
    // w has index 2, after i and s.
    query.SetSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30) "
                 "SELECT i, sleepms(2) AS s FROM n; SELECT 'second' AS w");
    query.SetTimeSlice(10);
    CDataTable table;
    int pauses = 0;
    int rc = SQLITE_BUSY;
    // SQLITE_BUSY means paused here, not failed. Calling again with the same query and table
    // continues the fetch, and the connection's transaction count stays at 1 between the calls.
    while ((rc = query.ExecuteInto(conn_, table)) == SQLITE_BUSY) {
        ++pauses;
        EXPECT_TRUE(query.IsResuming());
        EXPECT_EQ(conn_.GetTransactionCount(), 1);
    }
    ASSERT_EQ(rc, SQLITE_OK);
    EXPECT_GE(pauses, 2);
    EXPECT_FALSE(query.IsResuming());
    EXPECT_EQ(conn_.GetTransactionCount(), 0);
    ASSERT_EQ(table.GetRowCount(), 30);
    // Values 1 to 30 in order show that no row was lost or fetched twice across the pauses.
    for (int64_t row = 0; row < 30; ++row) EXPECT_EQ(table.GetInt64At(row, 0), row + 1);
    EXPECT_EQ(table.GetStringAt(0, 2), "second");
}

TEST_F(SqlQueryTest, FinalizeOrResetOfAPausedQueryGivesBackItsLevel)
{
    for (bool finalize : {true, false}) {
        CSqlQuery query;
        CDataTable table;
        StartPausedFetch(query, table);
        // The paused fetch holds one level on the connection, which either way of ending it must
        // release.
        ASSERT_EQ(conn_.GetTransactionCount(), 1);
        if (finalize) query.Finalize();
        else query.Reset();
        EXPECT_EQ(conn_.GetTransactionCount(), 0);
        EXPECT_FALSE(query.IsResuming());
        // A batch is no longer held off.
        EXPECT_EQ(conn_.ExecuteBatch({"INSERT INTO t (v) VALUES ('after')"}, nullptr, nullptr, true), SQLITE_OK);
        // After a reset the kept statement starts from its first row again.
        query.SetSql("SELECT 1");
        EXPECT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
        EXPECT_EQ(table.GetRowCount(), 1);
    }
}

TEST_F(SqlQueryTest, BusyPrepareContinuesWithoutRepeatingWhatRan)
{
    BusyPrepareQuery<CSqlQuery> query;
    query.SetSql("INSERT INTO t (v) VALUES ('once'); SELECT count(*) FROM t");
    CDataTable table;
    // The first call gives SQLITE_BUSY and the second finishes the text. A count of 1 in both
    // checks shows that the INSERT didn't run again on the second call.
    ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_BUSY);
    EXPECT_TRUE(query.IsResuming());
    ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
    EXPECT_EQ(table.GetStringAt(0, 0), "1");
    EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "1");
}

TEST(SqlQueryStream, IsByteExact)
{
    CSqlQuery query;
    query.SetSql("SELECT ?");
    query.AddVariable("p", 7);
    static const char kExpected[] =
        "\x01\x00"
        "\x02\x01\x00\x00\x00" "\x09\x00\x00\x00" "SELECT ?\x00"
        "\x05\x02\x00\x00\x00"
        "\x01\x00"
        "\x01\x01\x00\x00\x00" "\x01\x00\x00\x00"
        "\x02\x02\x00\x00\x00" "\x02\x00\x00\x00" "p\x00"
        "\x01\x03\x00\x00\x00" "\x07\x00\x00\x00"
        "\x06\x00\x00\x00\x00"
        "\x06\x00\x00\x00\x00";
    // The size is given because the second byte is already zero and would end a plain C string;
    // the 1 taken off is the literal's own terminator.
    const std::string expected(kExpected, sizeof kExpected - 1);
    std::string bytes;
    ASSERT_EQ(query.ToBytes(bytes), 0);
    EXPECT_EQ(bytes, expected);

    CSqlQuery copy;
    ASSERT_EQ(copy.FromBytes(expected), 0);
    EXPECT_EQ(copy.GetSql(), "SELECT ?");
    ASSERT_EQ(copy.GetVariables().size(), 1u);
    EXPECT_EQ(copy.GetVariables()[0].GetName(), "p");
    EXPECT_EQ(copy.GetVariables()[0].GetInt(), 7);
}

TEST(SqlQueryStream, RejectsDamagedAndNewerStreams)
{
    CSqlQuery query;
    query.SetSql("DELETE FROM t WHERE id = ?");
    query.AddVariable("id", std::string("x"));
    std::string bytes;
    ASSERT_EQ(query.ToBytes(bytes), 0);

    std::string newer = bytes;
    newer[0] = 2;
    std::string unknownRecord = bytes;
    unknownRecord[3] = 9;  // the text record's id
    // With 7f in its highest byte the length claims over two billion bytes, far more than the
    // stream holds.
    std::string hugeText = bytes;
    hugeText[10] = '\x7f';  // the text length's high byte
    for (const std::string& damaged : {newer, unknownRecord, hugeText}) {
        CSqlQuery copy;
        // Text set beforehand shows that a failed read empties the query and doesn't leave the old
        // content.
        copy.SetSql("SELECT 1");
        EXPECT_EQ(copy.FromBytes(damaged), -1);
        EXPECT_EQ(copy.GetSql(), "");
        EXPECT_TRUE(copy.GetVariables().empty());
    }
    // Every cut-short form reads within its bytes.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CSqlQuery copy;
        copy.FromBytes(std::string_view(bytes).substr(0, length));
    }
}


TEST(SqlQueryStream, RefusesStreamsCutAtARecordBoundary)
{
    CSqlQuery query;
    query.SetSql("UPDATE t SET v = ?");
    query.AddVariable("v", 1);
    std::string bytes;
    ASSERT_EQ(query.ToBytes(bytes), 0);
    // Version 2, record header 5, length 4, then the text and its zero byte: 2 + 5 + 4 + 18 + 1 =
    // 30 bytes.
    const size_t textEnd = 2 + 5 + 4 + query.GetSql().size() + 1;
    const std::string end("\x06\x00\x00\x00\x00", 5);

    // The records kept in these streams are whole, so none looks damaged by itself; FromBytes must
    // notice that a required one is missing.
    const std::string damaged[] = {
        bytes.substr(0, 2),                  // the version alone
        bytes.substr(0, textEnd),            // no variables, no end
        bytes.substr(0, textEnd) + end,      // the end without the variables
        bytes.substr(0, bytes.size() - 5),   // no end
        bytes.substr(0, 2) + bytes.substr(textEnd),  // no text
    };
    for (const std::string& cut : damaged) {
        CSqlQuery copy;
        copy.SetSql("SELECT 1");
        EXPECT_EQ(copy.FromBytes(cut), -1) << cut.size();
        EXPECT_EQ(copy.GetSql(), "") << cut.size();
        EXPECT_TRUE(copy.GetVariables().empty()) << cut.size();
    }
    CSqlQuery whole;
    ASSERT_EQ(whole.FromBytes(bytes), 0);
    EXPECT_EQ(whole.GetSql(), "UPDATE t SET v = ?");
}
}  // namespace

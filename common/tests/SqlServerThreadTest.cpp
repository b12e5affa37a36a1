/*
 * Checks that queries, batches and saves sent to a CSqlServerThread run on that thread's
 * connection and take turns properly. A request travels as a message; a sliced fetch answers
 * SQLITE_BUSY after each unfinished slice, and the sender repeats the request until another result
 * comes. Some tests let CSqlThreadedQuery do the repeating, others use SendExecute to stop between
 * slices and look at commits or waiting saves. The rest cover where statements are finalised, how
 * closing waits for them, and a database that can't be opened.
 */
#include "DataTable.h"
#include "SqlServerThread.h"
#include "SqlThreadedQuery.h"

#include "BusyPrepareQuery.h"
#include "testing/ScratchDir.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT WM_TEST_LIVE_STATEMENTS = WM_USER + 50;

// SQL function that takes its time, so that a fetch needs several slices.
void SleepMs(sqlite3_context* context, int, sqlite3_value** args)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(args[0])));
    sqlite3_result_int(context, 0);
}

class TestThread : public CSqlServerThread
{
protected:
    int OpenDatabase() override
    {
        const int rc = CSqlServerThread::OpenDatabase();
        // SQLite registers functions per connection, so this has to follow each successful open.
        if (rc == SQLITE_OK)
            sqlite3_create_function(m_conn->GetHandle(), "sleepms", 1, SQLITE_UTF8, nullptr, SleepMs, nullptr, nullptr);
        return rc;
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_TEST_LIVE_STATEMENTS) return CSqlServerThread::WndProc(message, wParam, lParam);
        int live = 0;
        // A null start gives the connection's first statement; without a connection the loop is
        // skipped and the count is 0.
        for (sqlite3_stmt* s = m_conn ? sqlite3_next_stmt(m_conn->GetHandle(), nullptr) : nullptr; s;
             s = sqlite3_next_stmt(m_conn->GetHandle(), s))
            ++live;
        return live;
    }
};

const char* const kSlowSelect =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<30) SELECT i, sleepms(2) AS s FROM n";

// Sends one execute request, as ExecuteQuery does, without repeating it.
LRESULT SendExecute(CSqlServerThread& thread, CSqlExecuteRequest& request)
{
    // The message carries the request's address, so the request and the query and table it points
    // to must stay alive until the answer. If no result comes back, -1 stands for it.
    return thread.SendMessage(WM_SQL_EXECUTE, 0, reinterpret_cast<LPARAM>(&request)).value_or(-1);
}

// Sends the first slice of the slow fetch; the request is ready for the following slices.
void StartSlowFetch(CSqlServerThread& thread, CSqlQuery& query, CDataTable& rows, CSqlExecuteRequest& request)
{
    query.SetSql(kSlowSelect);
    query.SetTimeSlice(10);
    request.query = &query;
    request.table = &rows;
    // A failed ASSERT leaves just this helper; the calling test runs on.
    ASSERT_EQ(SendExecute(thread, request), SQLITE_BUSY);
}

class SqlServerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        thread_.SetDatabaseFile(dir_.File("server.db"));
        thread_.Start(true);
        CStringArrayEx create;
        create.Add("CREATE TABLE t (id integer primary key, v text)");
        ASSERT_EQ(thread_.ExecuteBatch(create, nullptr), SQLITE_OK);
    }
    std::string Scalar(CSqlServerThread& thread, const std::string& sql)
    {
        CSqlThreadedQuery query;
        query.SetSql(sql);
        CDataTable table;
        EXPECT_EQ(query.Execute(thread, table), SQLITE_OK) << query.GetErrorText();
        return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
    }
    LRESULT LiveStatements(CSqlServerThread& thread) { return thread.SendMessage(WM_TEST_LIVE_STATEMENTS, 0, 0).value_or(-1); }

    // The order matters: members are destroyed in reverse, so the thread goes before the folder
    // that holds its database.
    CScratchDir dir_;
    TestThread thread_;
};

TEST_F(SqlServerThreadTest, SlicedFetchLetsOtherThreadsIn)
{
    std::atomic<bool> fetching{true};
    std::atomic<int> servedMeanwhile{0};
    std::thread other([&] {
        while (fetching) {
            // The second look at fetching leaves out an answer that arrived after the fetch had
            // ended.
            if (Scalar(thread_, "SELECT 1") == "1" && fetching) ++servedMeanwhile;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    CSqlThreadedQuery query;
    query.SetSql(kSlowSelect);
    query.SetTimeSlice(10);
    CDataTable table;
    const int rc = query.Execute(thread_, table);
    // The flag must fall before join, or the loop would never end, and join must come before the
    // ASSERTs, because leaving the test with a joinable std::thread ends the program.
    fetching = false;
    other.join();
    ASSERT_EQ(rc, SQLITE_OK);
    ASSERT_EQ(table.GetRowCount(), 30);
    EXPECT_EQ(table.GetInt64At(29, 0), 30);
    EXPECT_GT(servedMeanwhile, 0);
}

TEST_F(SqlServerThreadTest, TransactionOfASlicedQueryCommitsAfterItsLastSlice)
{
    // A second connection to the same file sees committed rows only, so it shows when the commit
    // happens.
    CSqlConn observer(thread_.GetDatabaseFile());
    ASSERT_EQ(observer.Open(), SQLITE_OK);
    auto committedRows = [&] {
        CSqlQuery count;
        count.SetSql("SELECT count(*) FROM t");
        CDataTable table;
        return count.ExecuteInto(observer, table) == SQLITE_OK ? table.GetInt64At(0, 0) : -1;
    };

    CSqlQuery query;
    // The INSERT runs ahead of the slow SELECT, so its row exists but is uncommitted at each
    // pause: the observer counts 0 until the last slice, then 1.
    query.SetSql(std::string("INSERT INTO t (v) VALUES ('in transaction'); ") + kSlowSelect);
    query.SetTimeSlice(10);
    CDataTable table;
    CSqlExecuteRequest request;
    request.query = &query;
    request.table = &table;
    request.inTransaction = true;
    int slices = 0;
    LRESULT rc;
    while ((rc = SendExecute(thread_, request)) == SQLITE_BUSY) {
        ++slices;
        EXPECT_EQ(committedRows(), 0);
    }
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_GE(slices, 2);
    EXPECT_EQ(committedRows(), 1);
    EXPECT_GT(request.changed, 0);
    // The query's statements belong to the server's connection, so they are given back there
    // before query leaves scope.
    thread_.FinalizeQuery(query);
}

TEST_F(SqlServerThreadTest, SaveDuringAPausedFetchWaitsForIt)
{
    CSqlQuery paused;
    CDataTable rows;
    CSqlExecuteRequest request;
    StartSlowFetch(thread_, paused, rows, request);

    std::atomic<bool> saved{false};
    std::atomic<int> saveResult{-2};
    std::thread saver([&] {
        CDataTable changes;
        changes.AddColumn("v", CDataColumn::TypeString);
        changes.AddRows(1);
        changes.SetStringAt(0, 0, "saved");
        saveResult = thread_.SaveTable(changes, "t", false);
        saved = true;
    });
    // No slice is sent during this sleep, so the fetch stays paused and the save has to wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(saved) << saveResult;
    LRESULT rc;
    // These requests are what moves the fetch on. Joining the saver before them would wait for a
    // save that itself waits for the fetch.
    while ((rc = SendExecute(thread_, request)) == SQLITE_BUSY) {
    }
    saver.join();
    EXPECT_EQ(rc, SQLITE_OK);
    EXPECT_EQ(rows.GetRowCount(), 30);
    EXPECT_EQ(saveResult, SQLITE_OK);
    EXPECT_EQ(Scalar(thread_, "SELECT v FROM t"), "saved");
    thread_.FinalizeQuery(paused);
}

TEST_F(SqlServerThreadTest, ThreadedQueryIsFinalisedOnItsThread)
{
    TestThread second;
    second.SetDatabaseFile(dir_.File("second.db"));
    second.Start(true);
    {
        CSqlThreadedQuery query;
        query.SetSql("SELECT 1");
        ASSERT_EQ(query.Execute(thread_), SQLITE_OK);
        EXPECT_EQ(LiveStatements(thread_), 1);
        // Running on another thread moves the query: its statement on the first thread is
        // finalised, so the count there drops from 1 to 0, and the second thread now has 1.
        ASSERT_EQ(query.Execute(second), SQLITE_OK);
        EXPECT_EQ(LiveStatements(thread_), 0);
        EXPECT_EQ(LiveStatements(second), 1);

        // A reset of a paused query gives its statement and level back on the thread.
        CDataTable rows;
        CSqlExecuteRequest request;
        StartSlowFetch(second, query, rows, request);
        query.Reset();
        CStringArrayEx batch;
        batch.Add("CREATE TABLE u (x)");
        EXPECT_EQ(second.ExecuteBatch(batch, nullptr), SQLITE_OK);
    }
    EXPECT_EQ(LiveStatements(second), 0);
}

TEST_F(SqlServerThreadTest, CloseWaitsForLiveStatementsThenGivesUp)
{
    // A finalise ends the wait long before its time-out, even on a loaded machine.
    struct Case { bool finaliseDuringWait; int timeoutMs; } cases[] = {{true, WaitBoundMs(5000)}, {false, 300}};
    for (const Case& c : cases) {
        TestThread thread;
        thread.SetDatabaseFile(dir_.File("close.db"));
        thread.SetCloseTimeout(c.timeoutMs);
        thread.Start(true);
        // A pointer lets the query be destroyed while Stop is waiting.
        auto query = std::make_unique<CSqlThreadedQuery>();
        query->SetSql("SELECT 1");
        ASSERT_EQ(query->Execute(thread), SQLITE_OK);

        const auto start = Clock::now();
        // Stop blocks until the wait ends, so it runs on its own thread and leaves this one free
        // to destroy the query.
        std::thread stopper([&] { thread.Stop(0); });
        if (c.finaliseDuringWait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            query.reset();
        }
        stopper.join();
        const auto elapsed = Clock::now() - start;
        EXPECT_FALSE(thread.IsRunning());
        // With the query gone the wait ends early; with it still alive the full 300 ms must pass
        // before the thread gives up.
        if (c.finaliseDuringWait) EXPECT_LT(elapsed, std::chrono::milliseconds(c.timeoutMs));
        else EXPECT_GE(elapsed, std::chrono::milliseconds(c.timeoutMs));
    }
}

TEST_F(SqlServerThreadTest, RequestsWithoutDatabaseFail)
{
    TestThread closed;
    // The folders don't exist, so the open fails, yet the thread runs and answers. The query and
    // the batch give -1, while beginning and committing a transaction still give SQLITE_OK.
    closed.SetDatabaseFile(dir_.File("no/such/folder.db"));
    closed.Start(true);
    CSqlThreadedQuery query;
    query.SetSql("SELECT 1");
    EXPECT_EQ(query.Execute(closed), -1);
    EXPECT_EQ(query.GetErrorText(), "No Sqlite connection");
    CStringArrayEx batch;
    batch.Add("SELECT 1");
    EXPECT_EQ(closed.ExecuteBatch(batch, nullptr), -1);
    EXPECT_EQ(closed.BeginTransaction(), SQLITE_OK);
    EXPECT_EQ(closed.CommitTransaction(), SQLITE_OK);
}

TEST_F(SqlServerThreadTest, QueryWithoutSliceRepeatsAfterAShortPause)
{
    BusyPrepareQuery<CSqlThreadedQuery> query;
    query.SetSql("INSERT INTO t (v) VALUES ('once'); SELECT count(*) FROM t");
    CDataTable table;
    const auto start = Clock::now();
    // Execute repeats the request itself after SQLITE_BUSY, so the caller sees just the final
    // result. The count of 1 below shows that the INSERT wasn't repeated with it.
    ASSERT_EQ(query.Execute(thread_, table), SQLITE_OK);
    // It paused before the repeat; the upper bound only catches a hang.
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(CSqlQuery::kSliceMs));
    EXPECT_LT(took, WaitBound(std::chrono::seconds(2)));
    EXPECT_EQ(table.GetStringAt(0, 0), "1");

    std::vector<std::string> names;
    ASSERT_EQ(thread_.GetTableNames(names, false), SQLITE_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"t"}));
    CDataTable schema;
    ASSERT_EQ(thread_.LoadTableSchema(schema, "t"), SQLITE_OK);
    EXPECT_EQ(schema.GetColumnCount(), 2);
}

}  // namespace

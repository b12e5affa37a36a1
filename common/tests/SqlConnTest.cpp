/*
 * Checks the SQLite connection class: opening and closing, counted transactions, batches, saving
 * tables, behaviour under locks, schema queries, attached databases and the lock for the whole
 * process. The base fixture supplies an open connection to a file, and Run and Scalar, which give
 * a result code and a single value as text. Most checks compare the code a call returns with what
 * the table holds afterwards, because a failed step must leave neither half the changes nor an
 * open transaction. Tests about locking open a second connection to the same file.
 */
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "SqlVariableArray.h"

#include "SqlTestDatabase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class SqlConnTest : public SqlTestDatabase {
protected:
    void SetUp() override
    {
        SqlTestDatabase::SetUp();
        ASSERT_EQ(Run("CREATE TABLE t (id integer primary key, v text)"), SQLITE_OK);
    }
    // SQLite turns autocommit off while a transaction is open. This asks the database itself,
    // independently of the connection's own count.
    bool InTransaction() const { return !sqlite3_get_autocommit(conn_.GetHandle()); }
    // A second connection to the same file, as another process would have.
    std::unique_ptr<CSqlConn> Other()
    {
        auto other = std::make_unique<CSqlConn>(conn_.GetFileName());
        EXPECT_EQ(other->Open(), SQLITE_OK);
        return other;
    }
};

TEST_F(SqlConnTest, OpenSetsUpTheConnection)
{
    int value = -1;
    // A value of -1 makes SQLite report the option without changing it.
    sqlite3_db_config(conn_.GetHandle(), SQLITE_DBCONFIG_DQS_DML, -1, &value);
    EXPECT_EQ(value, 1);
    sqlite3_db_config(conn_.GetHandle(), SQLITE_DBCONFIG_DQS_DDL, -1, &value);
    EXPECT_EQ(value, 1);
    // With this option on, a double-quoted word that names no column is taken as a string.
    EXPECT_EQ(Scalar("SELECT \"double-quoted\""), "double-quoted");
    EXPECT_EQ(Scalar("PRAGMA recursive_triggers"), "0");
    sqlite3_db_config(conn_.GetHandle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, -1, &value);
    EXPECT_EQ(value, 0);
    EXPECT_NE(Run("SELECT fts3_tokenizer('simple', x'4141414141414141')"), SQLITE_OK);

    CSqlConn missing(dir_.File("no/such/dir.db"));
    EXPECT_EQ(missing.Open(), SQLITE_CANTOPEN);
    // A failed open leaves no handle behind, and closing such a connection still succeeds.
    EXPECT_EQ(missing.GetHandle(), nullptr);
    EXPECT_EQ(missing.GetErrorCode(), 0);
    EXPECT_EQ(missing.Close(), SQLITE_OK);
}

TEST_F(SqlConnTest, CloseIsRefusedWhileAStatementLives)
{
    // Held by pointer so that the query can be destroyed before the second attempt to close.
    auto query = std::make_unique<CSqlQuery>();
    query->SetSql("SELECT 1");
    ASSERT_EQ(query->ExecuteOn(conn_), SQLITE_OK);
    // SQLite refuses to close while a statement exists. The handle has to stay, or the connection
    // could not be closed later.
    EXPECT_EQ(conn_.Close(), SQLITE_BUSY);
    EXPECT_NE(conn_.GetHandle(), nullptr);
    query.reset();
    EXPECT_EQ(conn_.Close(), SQLITE_OK);
    EXPECT_EQ(conn_.GetHandle(), nullptr);
    EXPECT_EQ(conn_.GetErrorText(), "");
}

TEST_F(SqlConnTest, GetUserNameReturnsTheNameWithItsZeroByte)
{
    // The hex digits spell "System" followed by a zero byte.
    EXPECT_EQ(Scalar("SELECT hex(getusername())"), "53797374656D00");
    conn_.SetUserName("bob");
    // SQL length() of a text stops at the first zero. The cast to a blob counts the bytes instead:
    // three letters and the zero make 4.
    EXPECT_EQ(Scalar("SELECT length(CAST(getusername() AS blob))"), "4");
    EXPECT_NE(Run("SELECT getusername(1)"), SQLITE_OK);
    // Innocuous: schema objects may call it even when the schema is not trusted.
    ASSERT_EQ(Run("PRAGMA trusted_schema=OFF"), SQLITE_OK);
    ASSERT_EQ(Run("CREATE TABLE who (name); "
                  "CREATE TRIGGER t_who after insert ON t FOR EACH ROW BEGIN INSERT INTO who VALUES (getusername()); END"),
              SQLITE_OK);
    ASSERT_EQ(Run("INSERT INTO t (v) VALUES ('x')"), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT hex(name) FROM who"), "626F6200");
}

TEST_F(SqlConnTest, CountedTransactions)
{
    // A commit without a matching begin does nothing and reports success; the count does not drop
    // below 0.
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_EQ(conn_.GetTransactionCount(), 0);

    ASSERT_EQ(conn_.BeginTransaction(), SQLITE_OK);
    EXPECT_TRUE(InTransaction());
    // With true the call accepts no outer level, so it is refused and the count stays 1.
    EXPECT_EQ(conn_.BeginTransaction(true), SQLITE_BUSY);
    EXPECT_EQ(conn_.GetTransactionCount(), 1);
    ASSERT_EQ(conn_.BeginTransaction(), SQLITE_OK);
    EXPECT_EQ(conn_.GetTransactionCount(), 2);
    ASSERT_EQ(Run("INSERT INTO t (v) VALUES ('a')"), SQLITE_OK);
    // The inner commit only lowers the count from 2 to 1. The outer one, from 1 to 0, sends the
    // COMMIT.
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_TRUE(InTransaction());
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "1");

    // A level held only by a running statement ends no transaction of its own.
    CSqlQuery paused;
    CDataTable rows;
    // The unfinished fetch holds one level although no transaction was begun, so count and SQLite
    // state differ here.
    StartPausedFetch(paused, rows);
    EXPECT_EQ(conn_.GetTransactionCount(), 1);
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_EQ(conn_.GetTransactionCount(), 0);
    EXPECT_FALSE(InTransaction());
}

TEST_F(SqlConnTest, BatchCommitsAllOrNothing)
{
    EXPECT_EQ(conn_.ExecuteBatch({}), SQLITE_OK);

    CSqlVariableArray variables;
    // The variables are used in order across the statements: the first '?' gets 1 and the one in
    // the second statement gets 2. The names "a" and "b" appear nowhere in the SQL.
    variables.push_back(CSqlVariable("a", int64_t{1}));
    variables.push_back(CSqlVariable("b", int64_t{2}));
    CDataTable result;
    ASSERT_EQ(conn_.ExecuteBatch({"INSERT INTO t VALUES (?, 'one')", "INSERT INTO t VALUES (?, 'two')",
                                  "SELECT group_concat(v) FROM t"},
                                 &variables, &result, true),
              SQLITE_OK);
    // The table receives the rows of the closing SELECT, which already sees both inserts of its
    // own batch.
    EXPECT_EQ(result.GetStringAt(0, 0), "one,two");
    EXPECT_FALSE(InTransaction());

    // The third statement fails: the first two must not stay behind.
    EXPECT_EQ(conn_.ExecuteBatch({"INSERT INTO t VALUES (3, 'three')", "UPDATE t SET v = 'changed'",
                                  "INSERT INTO t VALUES (1, 'duplicate')", "INSERT INTO t VALUES (4, 'four')"}),
              SQLITE_CONSTRAINT);
    // The UPDATE had changed both rows before the duplicate id failed, so the old texts prove a
    // rollback. The fourth statement must not have run either.
    EXPECT_EQ(Scalar("SELECT group_concat(id || v) FROM t"), "1one,2two");
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(conn_.GetTransactionCount(), 0);

    // Inside another level a no-nesting batch is refused untouched.
    ASSERT_EQ(conn_.BeginTransaction(), SQLITE_OK);
    EXPECT_EQ(conn_.ExecuteBatch({"DELETE FROM t"}, nullptr, nullptr, true), SQLITE_BUSY);
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT count(*) FROM t"), "2");
}

// What runs just before the outermost COMMIT lands with the transaction's changes or, refused,
// takes them back with it; a rolled-back batch and an inner level's commit leave it waiting.
TEST_F(SqlConnTest, ABeforeCommitHookLandsWithTheTransactionOrUndoesIt)
{
    int runs = 0;
    // Builds a hook that counts its calls and inserts a row through the same connection, hence
    // inside the open transaction. A failed insert is returned first; otherwise the wanted result
    // is, so a hook can write successfully and still refuse the commit.
    const auto hook = [this, &runs](const char* value, int result) {
        return [this, &runs, value, result] {
            ++runs;
            const int rc = Run(std::string("INSERT INTO t (v) VALUES ('") + value + "')");
            return rc != SQLITE_OK ? rc : result;
        };
    };
    conn_.SetBeforeCommit(hook("mark", SQLITE_OK));
    ASSERT_EQ(conn_.ExecuteBatch({"INSERT INTO t (v) VALUES ('write')"}, nullptr, nullptr, true), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(v) FROM t"), "write,mark");
    EXPECT_EQ(runs, 1);

    conn_.SetBeforeCommit(hook("refused mark", SQLITE_CONSTRAINT));
    // The DELETE and the hook's own insert both worked, yet the refusal takes back the two
    // together: the rows are as before and "refused mark" is missing.
    EXPECT_EQ(conn_.ExecuteBatch({"DELETE FROM t"}, nullptr, nullptr, true), SQLITE_CONSTRAINT);
    EXPECT_EQ(Scalar("SELECT group_concat(v) FROM t"), "write,mark");
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(runs, 2);

    conn_.SetBeforeCommit(hook("late mark", SQLITE_OK));
    // The second row repeats id 1, so the batch fails before its commit. The hook does not run,
    // and the count stays at 2.
    EXPECT_EQ(conn_.ExecuteBatch({"DELETE FROM t", "INSERT INTO t VALUES (1, 'taken'), (1, 'again')"}, nullptr,
                                 nullptr, true),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(conn_.BeginTransaction(), SQLITE_OK);
    ASSERT_EQ(conn_.BeginTransaction(), SQLITE_OK);
    // This lowers the level from 2 to 1 without a COMMIT, so the hook keeps waiting for the outer
    // call.
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(conn_.CommitTransaction(), SQLITE_OK);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(Scalar("SELECT group_concat(v) FROM t"), "write,mark,late mark");
}

TEST_F(SqlConnTest, SaveTableStoresChangesAllOrNothing)
{
    ASSERT_EQ(Run("INSERT INTO t VALUES (1, 'a'), (2, 'b')"), SQLITE_OK);
    // Reads the rows and names id as the key, which SaveTable needs to find the stored row that
    // belongs to a changed one.
    auto load = [&](CDataTable& table) {
        CSqlQuery query;
        query.SetSql("SELECT id, v FROM t ORDER BY id");
        ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK);
        table.AddKeyColumn("id");
    };
    CDataTable table;
    load(table);
    table.SetStringAt(0, 1, "changed");
    const int64_t added = table.AddRows(1);
    // The new row takes an id that is already stored, so its insert must fail. The change to row 0
    // has to be undone with it, as "a,b" shows.
    table.SetInt64At(added, 0, 2);
    table.SetStringAt(added, 1, "duplicate key");
    EXPECT_EQ(conn_.SaveTable(table, "t", true), SQLITE_CONSTRAINT);
    EXPECT_EQ(Scalar("SELECT group_concat(v) FROM t"), "a,b");

    CDataTable again;
    load(again);
    again.SetStringAt(0, 1, "changed");
    // The second save combines a changed row with a removed one: "1changed" is left and row 2 is
    // gone.
    again.RemoveRows(1, 1);
    EXPECT_EQ(conn_.SaveTable(again, "t", false), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(id || v) FROM t"), "1changed");

    // Without a key no row can be addressed: the save is refused, not reported as done.
    CDataTable keyless;
    CSqlQuery query;
    query.SetSql("SELECT id, v FROM t");
    ASSERT_EQ(query.ExecuteInto(conn_, keyless), SQLITE_OK);
    keyless.SetStringAt(0, 1, "lost");
    EXPECT_EQ(conn_.SaveTable(keyless, "t", false), SQLITE_ERROR);
    EXPECT_EQ(Scalar("SELECT group_concat(id || v) FROM t"), "1changed");
}

TEST_F(SqlConnTest, LockedDatabaseFailsAfterTheBusyWaitInsteadOfHanging)
{
    // Keeps the waits short, since both halves of this test run into the limit.
    conn_.SetBusyTimeout(50);
    auto other = Other();

    // Another connection writes: our write waits, then fails with a code the senders do not repeat.
    ASSERT_EQ(other->BeginTransaction(), SQLITE_OK);
    CSqlQuery write;
    write.SetSql("INSERT INTO t VALUES (9, 'other')");
    // The insert takes SQLite's write lock, and the open transaction keeps it until the commit
    // below.
    ASSERT_EQ(write.ExecuteOn(*other), SQLITE_OK);
    EXPECT_EQ(Run("INSERT INTO t VALUES (1, 'mine')"), SQLITE_BUSY_TIMEOUT);
    EXPECT_EQ(other->CommitTransaction(), SQLITE_OK);

    // Another connection reads: our COMMIT cannot finish; the batch is undone and says so.
    CSqlQuery reader;
    // The recursion yields far more rows than one time slice can read, and each row counts t, so
    // the statement keeps its read lock on the file between slices.
    reader.SetSql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000) "
                  "SELECT i, (SELECT count(*) FROM t) FROM n");
    reader.SetTimeSlice(10);
    CDataTable rows;
    // SQLITE_BUSY here means that the fetch is paused with rows still to come, not that a lock was
    // met. The paused statement is what the test needs.
    ASSERT_EQ(reader.ExecuteInto(*other, rows), SQLITE_BUSY);
    EXPECT_EQ(conn_.ExecuteBatch({"INSERT INTO t VALUES (2, 'mine')"}), SQLITE_BUSY_TIMEOUT);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(conn_.GetTransactionCount(), 0);
    // Ends the statement and with it the read lock. Row 9 alone remains, so the batch left no
    // trace of row 2.
    reader.Finalize();
    EXPECT_EQ(Scalar("SELECT group_concat(id) FROM t"), "9");
}

TEST_F(SqlConnTest, TableNamesAndSchemas)
{
    ASSERT_EQ(Run("CREATE TABLE b (x); CREATE TABLE \"it's\" (k integer primary key, \"odd]name\" text default 'd');"
                  "CREATE TEMP TABLE a (y)"),
              SQLITE_OK);
    // The entry "kept" must be gone after the call: the names replace what the vector held.
    std::vector<std::string> names{"kept"};
    ASSERT_EQ(conn_.GetTableNames(names, false), SQLITE_OK);
    // Without the flag the names come in the order of creation and leave out the temporary table.
    // With it they are sorted and include "a".
    EXPECT_EQ(names, (std::vector<std::string>{"t", "b", "it's"}));
    ASSERT_EQ(conn_.GetTableNames(names, true), SQLITE_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "it's", "t"}));

    CDataTable info;
    ASSERT_EQ(conn_.GetTableInfo("it's", info), SQLITE_OK);
    ASSERT_EQ(info.GetRowCount(), 2);
    EXPECT_EQ(info.GetString(1, "name"), "odd]name");
    EXPECT_EQ(info.GetInt64(0, "pk"), 1);
    // The third argument chooses the schema to look in, here the one with the temporary tables.
    ASSERT_EQ(conn_.GetTableInfo("a", info, "temp"), SQLITE_OK);
    EXPECT_EQ(info.GetString(0, "name"), "y");

    CDataTable shaped;
    ASSERT_EQ(conn_.LoadTableSchema(shaped, "it's"), SQLITE_OK);
    EXPECT_EQ(shaped.GetColumnCount(), 2);
    EXPECT_EQ(shaped.GetKeyColumnCount(), 1);

    CSqlConn closed;
    // A closed connection gives -1 and leaves the vector alone, so the four names from before are
    // still there.
    EXPECT_EQ(closed.GetTableNames(names, false), -1);
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(SqlConnTest, AttachQuotesPathAndAliasAndCopiesRows)
{
    // File name and alias both hold an apostrophe, which would end an SQL string early if it were
    // not doubled.
    const std::string path = dir_.File("it's other.db");
    ASSERT_EQ(conn_.Attach(path, "o'ther"), SQLITE_OK);
    ASSERT_EQ(Run("CREATE TABLE [o'ther].src (V text, extra, id integer primary key);"
                  "INSERT INTO [o'ther].src VALUES ('a', 1, 5), ('b', 2, 6);"
                  "CREATE TABLE [o'ther].bag (v text);"
                  "INSERT INTO [o'ther].bag (rowid, v) VALUES (40, 'z');"),
              SQLITE_OK);
    // Columns are matched by name without regard to case or position: V goes to v and id to id,
    // while extra has no counterpart in t and is left out.
    EXPECT_EQ(conn_.CopyTableData("o'ther", "src", "", "t"), SQLITE_OK);
    EXPECT_EQ(Scalar("SELECT group_concat(id || v) FROM t"), "5a,6b");
    // Without a key column the row ids travel with the rows.
    EXPECT_EQ(conn_.CopyTableData("o'ther", "bag", "", "t"), SQLITE_OK);
    // The row had rowid 40 in bag and arrives in t with 40 as its integer key.
    EXPECT_EQ(Scalar("SELECT v FROM t WHERE id = 40"), "z");
    // A copy that cannot run reports it.
    ASSERT_EQ(Run("CREATE TABLE keyed (k integer primary key, q)"), SQLITE_OK);
    EXPECT_EQ(conn_.CopyTableData("", "keyed", "o'ther", "bag"), SQLITE_ERROR);
    EXPECT_EQ(conn_.Detach("o'ther"), SQLITE_OK);
    // The alias is already gone, so detaching it again must report an error.
    EXPECT_NE(conn_.Detach("o'ther"), SQLITE_OK);
}

// The kernel's run state of one of this process's threads ('R' running, 'S' sleeping, ...).
char ThreadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread's name stands in parentheses and may itself hold blanks or a ')'. The last ')' is
    // therefore the safe mark, and the state letter follows it after one blank.
    const size_t close = text.rfind(')');
    // A thread that has ended has no stat file. The text is then empty and the result is '?',
    // which equals no state letter.
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

TEST(SqlConnLock, IsOneRecursiveLockForTheProcess)
{
    CSqlConn::Lock();
    CSqlConn::Lock();
    std::atomic<pid_t> otherTid{0};
    std::atomic<bool> taken{false};
    std::thread other([&] {
        // The id is published before the call to Lock, so a sleep seen after that can be tied to
        // the lock.
        otherTid = gettid();
        CSqlConn::Lock();
        taken = true;
        CSqlConn::Unlock();
    });
    // Gives back one of two levels. A lock without a count would be free now and let the other
    // thread in.
    CSqlConn::Unlock();
    // Once the other thread sleeps after naming itself, it sleeps in Lock: the lock is still held once.
    while (!taken && (otherTid == 0 || ThreadState(otherTid) != 'S')) std::this_thread::yield();
    EXPECT_FALSE(taken);
    // The last level goes here. It has to happen before the join, because the other thread cannot
    // finish while it waits for the lock.
    CSqlConn::Unlock();
    other.join();
    EXPECT_TRUE(taken);
}

}  // namespace

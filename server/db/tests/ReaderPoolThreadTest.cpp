// Reads beside the writer: which statements run on a reader, what they see while the writer is
// busy, and the backup, restore, close and upgrade paths with readers open and WAL files present.
#include "BVDB.h"
#include "DatabaseBackup.h"
#include "DatabaseFileValue.h"
#include "DatabaseThreadFixture.h"
#include "OldVersionFixtures.h"
#include "RawDb.h"
#include "ReaderPool.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Statements that call hold() stop there until the test lets them go.
class CGate
{
public:
    // Counts the arrival, then waits until the gate opens. The 60 seconds are longer than the 30
    // that WaitHeld and Within allow, so a stuck test reports its failure before the gate gives
    // way by itself.
    void Hold()
    {
        std::unique_lock lock(m_mutex);
        ++m_held;
        // Wakes every waiter, because WaitHeld and Hold share one condition variable and wait for
        // different things.
        m_changed.notify_all();
        m_changed.wait_for(lock, 60s, [this] { return m_open; });
    }
    // False when fewer than `count` arrivals came within 30 seconds. Arrivals are counted in total
    // and not taken back when a statement goes on.
    bool WaitHeld(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 30s, [&] { return m_held >= count; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        // The gate does not close again, so a later hold() returns at once.
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

class CGatedDb : public CBVDB
{
public:
    explicit CGatedDb(CGate& gate) : m_gate(gate) {}

protected:
    void RegisterFunctions() override
    {
        CBVDB::RegisterFunctions();
        // The gate travels as the function's user data, since SQLite calls a static function.
        // Without the deterministic flag, SQLite runs hold() anew for each row in a WHERE clause.
        sqlite3_create_function(GetHandle(), "hold", 0, SQLITE_UTF8, &m_gate, &CGatedDb::HoldFunction, nullptr, nullptr);
    }

private:
    static void HoldFunction(sqlite3_context* context, int, sqlite3_value**)
    {
        static_cast<CGate*>(sqlite3_user_data(context))->Hold();
        sqlite3_result_int(context, 1);
    }
    // Held by reference, so the gate must outlive the connection.
    CGate& m_gate;
};

// The configuration database thread with hold() on its connections, counting the statements
// that reached the writer's thread.
class CObservedThread : public CDBThread
{
public:
    CGate gate;
    // Atomic, because the database thread counts while test threads read.
    std::atomic<int> writerExecutes{0};

protected:
    // Connections made here know hold(), so a test can stop a read as well as a write.
    std::unique_ptr<CBVDB> CreateConnection() override { return std::make_unique<CGatedDb>(gate); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Counted before the statement is handled, so the count has already risen when the caller
        // gets its answer.
        if (message == WM_SQL_EXECUTE) ++writerExecutes;
        return CDBThread::WndProc(message, wParam, lParam);
    }
};

class ReaderPoolThread : public DatabaseThreadFixtureOf<CObservedThread>
{
protected:
    void SetUp() override
    {
        DatabaseThreadFixtureOf::SetUp();
        // The one Terminals row that later tests rely on when they expect a count of 1.
        ASSERT_EQ(Write(List({"insert into Terminals (TerminalId,Attribute,Value) values (1,'Name','one')"})), 0);
    }
    void TearDown() override
    {
        // Opened before the base class shuts down, so that no statement is still stopped in hold()
        // while the thread ends.
        config.gate.Open();
        DatabaseThreadFixtureOf::TearDown();
    }

    int Write(const CStringArrayEx& statements) { return config.ExecuteQueriesAsSystem(statements, nullptr, 0); }

    struct Answer
    {
        int rc = -1;
        std::string value;
        bool onWriter = false;
    };
    // Tells where the read ran by comparing the writer's count before and after, so another
    // statement reaching the writer in between would be taken for this one. Tests that hold a
    // write wait for it to arrive before they read. The value is the last cell of the last row,
    // which for "select hold(), count(*)" is the count.
    Answer Run(const std::string& sql, int64_t rights = kAllRights)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        query.RightsMask = rights;
        CDataTable result;
        const int before = config.writerExecutes.load();
        Answer answer;
        answer.rc = query.ExecuteInto(config, result);
        answer.onWriter = config.writerExecutes.load() != before;
        if (result.GetRowCount() > 0 && result.GetColumnCount() > 0)
            answer.value = result.GetStringAt(result.GetRowCount() - 1, result.GetColumnCount() - 1);
        return answer;
    }
    // Run on a thread of its own, for a read that must finish while the writer is held.
    std::future<Answer> RunAside(const std::string& sql)
    {
        // The launch policy forces a thread of its own; a deferred call would not start until
        // get(). The text is copied because the read may outlast the caller's string.
        return std::async(std::launch::async, [this, sql] { return Run(sql); });
    }
    // The answer once ready; the gate is opened first when it is not, so that nothing hangs.
    Answer Within(std::future<Answer>& answer, std::chrono::seconds limit = 30s)
    {
        if (answer.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the read waited for the held writer";
            config.gate.Open();
        }
        return answer.get();
    }
};

// The cases share one database and run in order, so the second reads the row before the fifth
// changes it. A text whose first statement only reads still goes to the writer when a later one
// writes. The Locks read stands twice, so that a repeated read is also seen to go to the writer.
TEST_F(ReaderPoolThread, OnlyReadsRunBesideTheWriter)
{
    struct Case
    {
        const char* sql;
        bool beside;
        bool succeeds;
        int64_t rights = kAllRights;
    };
    const Case cases[] = {
        {"select count(*) from Terminals", true, true},
        {"select 1; select Value from Terminals where TerminalId=1", true, true},
        {"select getterminalname(1), requestrights()", true, true},
        {"insert into Terminals (TerminalId,Attribute,Value) values (2,'Name','two')", false, true},
        {"select 1; update Terminals set Value='uno' where TerminalId=1", false, true},
        {"with v(x) as (select 'three') insert into Terminals (TerminalId,Attribute,Value) select 3,'Name',x from v",
         false, true},
        {"select 4; insert into Terminals (TerminalId,Attribute,Value) values (4,'Name','four') returning id", false, true},
        {"pragma table_info(Terminals)", false, true},
        {"select last_insert_rowid()", false, true},
        {"select changes()", false, true},
        {"select tclscript('return 1')", false, true},
        // Runtime tables live in the writer's temporary schema.
        {"select count(*) from Locks", false, true},
        {"select count(*) from Locks", false, true},
        {"select NoSuchColumn from Terminals", false, false},
        {"begin", false, false},
        // Refused under the caller's rights: the writer gives the refusal, as before.
        {"select count(*) from Terminals", false, false, 0},
    };
    for (const Case& c : cases) {
        const Answer answer = Run(c.sql, c.rights);
        EXPECT_EQ(answer.onWriter, !c.beside) << c.sql;
        EXPECT_EQ(answer.rc == 0, c.succeeds) << c.sql << ": " << answer.rc;
    }
    // Shows that the update behind "select 1;" really ran and that a reader sees its result.
    EXPECT_EQ(Run("select Value from Terminals where TerminalId=1").value, "uno");
}

// A reader keeps the statement of a repeated read prepared. The authorizer decided under the
// rights of the caller it was prepared for, so another caller's rights find their own statement.
TEST_F(ReaderPoolThread, AKeptStatementServesOnlyTheRightsItWasPreparedUnder)
{
    ASSERT_EQ(Write(List({"insert into TerminalServers (id, Name, Password) values (1, 'ts1', 'x1')"})), 0);
    struct Case
    {
        int64_t rights;
        bool succeeds;
        const char* password;
    };
    // 0x200000 modifies terminal servers, which shows their passwords.
    const Case cases[] = {{kAllRights, true, "x1"}, {0x1, true, ""},      {0x200001, true, "x1"},
                          {0x1, true, ""},          {0x0, false, ""},     {kAllRights, true, "x1"}};
    // Neighbouring cases differ in rights, so each run follows one prepared for another caller.
    // After 0x200001 has seen "x1", 0x1 must get an empty password again.
    for (const Case& c : cases) {
        const Answer answer = Run("select Password from TerminalServers where id=1", c.rights);
        EXPECT_EQ(answer.rc == 0, c.succeeds) << std::hex << c.rights;
        EXPECT_EQ(answer.value, c.password) << std::hex << c.rights;
        // The refused read with rights 0 ends on the writer; the reads that succeed stay on a
        // reader, also where the password is blanked.
        EXPECT_EQ(answer.onWriter, !c.succeeds) << std::hex << c.rights;
    }
}

// Resetting an SQLite statement does not clear its bound values. The first round binds 7, the
// second binds nothing, so the parameter must be NULL and read as empty text; a leftover 7 would
// show.
TEST_F(ReaderPoolThread, AKeptStatementTakesNoValueOfTheReadBefore)
{
    for (const auto& [value, expected] : {std::pair{"7", "7"}, std::pair{"", ""}}) {
        CBrevaneQuery query;
        query.SetSql("select ?");
        if (*value) query.AddVariable("v", std::string(value));
        CDataTable result;
        ASSERT_EQ(query.ExecuteInto(config, result), 0);
        ASSERT_EQ(result.GetRowCount(), 1);
        EXPECT_EQ(result.GetStringAt(0, 0), expected);
    }
}

// The writer changes the schema under a kept statement: SQLite prepares it again, with the
// authorizer, and what now needs the writer goes there.
TEST_F(ReaderPoolThread, AKeptStatementFollowsSchemaChanges)
{
    ASSERT_EQ(Write(List({"create table Kept (a integer)", "insert into Kept values (1)",
                          "create view KeptView as select 5 as x"})),
              0);
    // Gives columns by rows, so "2x1" is two columns and one row.
    const auto columns = [this] {
        CBrevaneQuery query;
        query.SetSql("select * from Kept");
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(config, result), 0);
        return std::to_string(result.GetColumnCount()) + "x" + std::to_string(result.GetRowCount());
    };
    EXPECT_EQ(columns(), "1x1");
    // The same read again, so that a kept statement is in use before the table changes.
    EXPECT_EQ(columns(), "1x1");
    ASSERT_EQ(Write(List({"alter table Kept add column b text"})), 0);
    // The new column must appear although the text of the query is the same.
    EXPECT_EQ(columns(), "2x1");
    EXPECT_EQ(columns(), "2x1");

    for (int i = 0; i < 2; ++i) {
        const Answer view = Run("select x from KeptView");
        EXPECT_EQ(view.value, "5");
        EXPECT_FALSE(view.onWriter);
    }
    // last_insert_rowid() belongs to a connection, so only the writer can answer it. The query on
    // the view keeps its text, and only the view behind it changes.
    ASSERT_EQ(Write(List({"drop view KeptView", "create view KeptView as select last_insert_rowid() as x"})), 0);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(Run("select x from KeptView").onWriter);
}

TEST_F(ReaderPoolThread, AReadDuringAWriteTransactionSeesTheLastCommittedState)
{
    // The insert comes before hold() in the batch, so once the gate reports an arrival the row is
    // written but not yet committed.
    std::future<int> write = std::async(std::launch::async, [this] {
        return Write(List({"insert into Terminals (TerminalId,Attribute,Value) values (7,'Name','seven')", "select hold()"}));
    });
    ASSERT_TRUE(config.gate.WaitHeld(1));
    std::future<Answer> during = RunAside("select count(*) from Terminals where TerminalId=7");
    const Answer seen = Within(during);
    EXPECT_EQ(seen.rc, 0);
    // The reader sees the state before the insert, so the count is 0; after the commit it is 1.
    EXPECT_EQ(seen.value, "0");
    EXPECT_FALSE(seen.onWriter);
    config.gate.Open();
    EXPECT_EQ(write.get(), 0);
    EXPECT_EQ(Run("select count(*) from Terminals where TerminalId=7").value, "1");
}

TEST_F(ReaderPoolThread, ReadsGoToTheWriterWhileItHoldsATransactionOpen)
{
    ASSERT_EQ(config.BeginTransaction(), 0);
    ASSERT_EQ(Run("insert into Terminals (TerminalId,Attribute,Value) values (8,'Name','eight')").rc, 0);
    // A reader has its own connection and could not see the uncommitted row, so the answer must
    // come from the writer.
    const Answer uncommitted = Run("select count(*) from Terminals where TerminalId=8");
    EXPECT_TRUE(uncommitted.onWriter);
    EXPECT_EQ(uncommitted.value, "1");
    ASSERT_EQ(config.CommitTransaction(), 0);
    // With the transaction ended, reads go back to the readers.
    EXPECT_FALSE(Run("select count(*) from Terminals").onWriter);
}

TEST_F(ReaderPoolThread, ASlicedFetchBesideTheWriterReturnsEveryRow)
{
    ASSERT_EQ(Write(List({"create table Filler (id integer primary key, text text)",
                     "insert into Filler (text) values ('filler text of a row')"})),
              0);
    CStringArrayEx fill;
    // Each insert doubles the table: one row doubled 15 times gives 32768.
    for (int i = 0; i < 15; ++i) fill.Add("insert into Filler (text) select text from Filler");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(fill, nullptr, 0), 0);
    CBrevaneQuery query;
    query.SetSql("select id, text from Filler");
    // A small slice makes the fetch stop and resume, where rows could be lost or repeated.
    query.SetTimeSlice(1);
    CDataTable rows;
    ASSERT_EQ(query.ExecuteInto(config, rows), 0);
    EXPECT_EQ(rows.GetRowCount(), 32768);
}

TEST_F(ReaderPoolThread, AWritesChangeRowsAndNotificationsAreTheSameWithReadsBesideIt)
{
    // Takes the notifications and change rows left by SetUp's insert, so the lists checked at the
    // end hold only this test's writes.
    Notifications();
    CDataTable drained;
    ASSERT_EQ(config.GetTriggerData(drained), 0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            EXPECT_EQ(Run("select count(*) from Terminals").rc, 0);
            ++reads;
        }
    });
    ASSERT_EQ(Run("insert into Terminals (TerminalId,Attribute,Value) values (20,'Name','a')").rc, 0);
    ASSERT_EQ(Write(List({"insert into Terminals (TerminalId,Attribute,Value) values (21,'Name','b')",
                     "update Terminals set Value='c' where TerminalId=20"})),
              0);
    CDataTable table;
    table.AddColumn("TerminalId", CDataColumn::TypeInt64);
    table.AddColumn("Attribute", CDataColumn::TypeString);
    table.AddColumn("Value", CDataColumn::TypeString);
    // The two key columns identify the row when the table is saved.
    table.AddKeyColumn("TerminalId");
    table.AddKeyColumn("Attribute");
    const int64_t row = table.AddRows(1);
    table.SetInt64At(row, 0, 22);
    table.SetStringAt(row, 1, "Name");
    table.SetStringAt(row, 2, "d");
    ASSERT_EQ(config.SaveDataTableChanges(table, "Terminals", true, "System", kAllRights, 0), 0);
    while (reads.load() < 3) std::this_thread::yield();
    done = true;
    reader.join();

    // One notification for each of the three writes; the batch of two statements counts as one.
    EXPECT_EQ(Notifications(), (std::vector<WPARAM>{0, 0, 0}));
    CDataTable changes;
    ASSERT_EQ(config.GetTriggerData(changes), 0);
    std::vector<std::string> operations;
    for (int64_t i = 0; i < changes.GetRowCount(); ++i)
        if (changes.GetString(i, "table") == "Terminals")
            operations.push_back(changes.GetString(i, "operation") + " " + changes.GetString(i, "DataColumnValue_0"));
    // The change rows keep the order of the writes, and the two statements of the batch have a row
    // each.
    EXPECT_EQ(operations, (std::vector<std::string>{"insert 20", "insert 21", "update 20", "insert 22"}));
}

// Reads that find every reader taken wait for one; each reader given back lets one of them run.
TEST_F(ReaderPoolThread, ReadsWaitingForAFullPoolAllRunAsReadersAreGivenBack)
{
    std::vector<std::future<Answer>> held;
    for (size_t i = 0; i < CReaderPool::kMaxReaders; ++i) held.push_back(RunAside("select hold(), count(*) from Terminals"));
    // Every reader is now stopped in hold(), so the plain reads started next find none free.
    ASSERT_TRUE(config.gate.WaitHeld(static_cast<int>(CReaderPool::kMaxReaders)));
    std::vector<std::future<Answer>> waiting;
    for (int i = 0; i < 12; ++i) waiting.push_back(RunAside("select count(*) from Terminals"));
    config.gate.Open();
    for (auto* answers : {&held, &waiting})
        for (auto& future : *answers) {
            const Answer answer = Within(future);
            EXPECT_EQ(answer.rc, 0);
            EXPECT_EQ(answer.value, "1");
            // Waiting for a reader must not turn into a detour through the writer.
            EXPECT_FALSE(answer.onWriter);
        }
}

TEST_F(ReaderPoolThread, ClosingInterruptsARunningRead)
{
    CStringArrayEx fill;
    fill.Add("create table Filler (id integer primary key, text text)");
    fill.Add("insert into Filler (text) values ('f')");
    // Ten doublings give 1024 rows, and the threefold join has 1024 * 1024 * 1024 = 1073741824
    // combinations.
    for (int i = 0; i < 10; ++i) fill.Add("insert into Filler (text) select text from Filler");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(fill, nullptr, 0), 0);
    // A thousand million rows: it runs until something stops it.
    std::future<Answer> endless = RunAside("select count(*) from Filler a, Filler b, Filler c where hold()");
    // Once hold() is reached the read is known to be running, so Stop meets it midway and not
    // before its start.
    ASSERT_TRUE(config.gate.WaitHeld(1));
    // SQLite notices an interrupt between its own steps, not inside a function it has called, so
    // hold() must return first.
    config.gate.Open();
    config.Stop(0);
    const Answer answer = Within(endless);
    EXPECT_EQ(answer.rc, SQLITE_INTERRUPT);
    // The interrupted read is not tried again on the writer.
    EXPECT_FALSE(answer.onWriter);
}

TEST_F(ReaderPoolThread, BackupAndRestoreRunWithAReaderOpen)
{
    std::future<Answer> held = RunAside("select hold(), count(*) from Terminals");
    ASSERT_TRUE(config.gate.WaitHeld(1));
    ASSERT_TRUE(std::filesystem::exists(folder.File("Corviskline.db-wal")));

    const std::string backup = folder.File("Corviskline.config.bak");
    ASSERT_EQ(BackupDatabase(config, backup), 0);
    std::string header(20, '\0');
    std::ifstream(backup, std::ios::binary).read(header.data(), 20);
    // The length of 16 takes in the terminating zero after the 15 visible characters; without it
    // the expected text would end too early.
    EXPECT_EQ(header.substr(0, 16), std::string("Corviskline 3.X", 16));
    // Bytes 18 and 19: a rollback journal, so the backup is whole without any file beside it.
    EXPECT_EQ(header.substr(18, 2), std::string("\x01\x01", 2));
    EXPECT_FALSE(std::filesystem::exists(backup + "-wal"));
    // The backup was made while a reader was open and must still hold the committed row.
    EXPECT_EQ(DatabaseFileValue(backup, "select Value from Terminals where TerminalId=1"), "one");

    std::filesystem::create_directories(folder.File("tmp"));
    const std::string source = folder.File("tmp/restore.db");
    ASSERT_TRUE(WriteUpgradedFile(source, 5));
    ASSERT_EQ(config.RestoreDatabase(source, kAllRights), 0);
    const std::string restored = Run("select count(*) from Terminals").value;
    // The source file must still be readable after the restore and agree with the live database.
    EXPECT_EQ(DatabaseFileValue(source, "select count(*) from Terminals"), restored);

    config.gate.Open();
    const Answer before = Within(held);
    EXPECT_EQ(before.rc, 0);
    // The read began before the restore and still counts the single row of that state.
    EXPECT_EQ(before.value, "1");
}

// A file left in WAL mode by a killed server, with frames still in its WAL file, opens whole and
// upgrades from its old schema.
TEST(ReaderPoolWal, AnOldFileWithCommittedFramesInItsWalUpgradesWhole)
{
    CScratchDir folder;
    const std::string old = folder.File("old.db");
    WriteOldVersionFile(old, 5);
    const std::string path = folder.File("killed.db");
    {
        // The connection stays open while the files are copied, because SQLite checkpoints and
        // removes the WAL file when the last connection closes.
        CPlainDb live(old);
        ASSERT_EQ(ReadValue(live.Handle(), "PRAGMA journal_mode=WAL"), "wal");
        // With automatic checkpoints off, the new row stays in the WAL file and does not reach the
        // main file before the copy.
        ASSERT_EQ(Exec(live.Handle(), "PRAGMA wal_autocheckpoint=0;"
                                      "insert into Terminals (TerminalId,Attribute,Value) values (77,'Name','in the wal')"),
                  SQLITE_OK);
        // The files as a kill leaves them: the WAL not yet checkpointed.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::copy_file(old + suffix, path + suffix);
    }
    CBVDB db;
    db.SetFileName(path);
    ASSERT_EQ(db.Open(), 0);
    EXPECT_EQ(db.ReadVersion(), CBVDB::kSchemaVersion);
    // The row was only in the copied WAL file, so finding it shows that the frames were taken in
    // along with the upgrade.
    EXPECT_EQ(ReadValue(db.GetHandle(), "select Value from Terminals where TerminalId=77 and Attribute='Name'"),
              "in the wal");
    EXPECT_EQ(ReadValue(db.GetHandle(), "PRAGMA integrity_check"), "ok");
}

}  // namespace

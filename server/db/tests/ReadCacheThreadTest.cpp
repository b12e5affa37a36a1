// Reads kept in the database thread's cache: served again until a write of the thread touches one
// of their tables, then read afresh, whichever way the write came.
#include "DatabaseThreadFixture.h"
#include "OldVersionFixtures.h"
#include "RawDb.h"
#include "ReadCache.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

// Reaches the same database in three ways: through the cache, through the thread's own writes, and
// through a separate connection to the file. Comparing them shows whether an answer was kept or
// read afresh.
class ReadCacheThread : public DatabaseThreadFixture
{
protected:
    // The first cell of a read kept in the cache, "" without rows.
    std::string Cached(const std::string& sql, const std::vector<std::string>& tables)
    {
        CDataTable rows;
        // The callback is the real read, run when the cache has no kept rows to give. The tables
        // are those the test names, and they decide which writes end the kept read.
        const int rc = config.ReadCache().Read(sql, tables, rows, [&](CDataTable& into) {
            CBrevaneQuery query;
            query.SetSql(sql);
            return query.ExecuteInto(config, into);
        });
        // An EXPECT, because ASSERT needs a function that returns void.
        EXPECT_EQ(rc, 0) << sql;
        return rows.GetRowCount() > 0 && rows.GetColumnCount() > 0 ? rows.GetStringAt(0, 0) : "";
    }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void Write(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        ASSERT_EQ(query.Execute(config), 0) << sql << ": " << query.GetErrorText();
    }
    // A write the thread does not see, so a read that answers it was not served from the cache.
    void WriteBehindTheThread(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.File("Corviskline.db").c_str(), &db), SQLITE_OK);
        // Waits up to ten seconds for a lock held by the database thread instead of failing at
        // once.
        sqlite3_busy_timeout(db, 10000);
        // The change triggers name the writer.
        sqlite3_create_function(db, "getusername", 0, SQLITE_UTF8, nullptr,
                                [](sqlite3_context* context, int, sqlite3_value**) {
                                    // The literal outlives the call, so SQLite needs no copy of
                                    // it.
                                    sqlite3_result_text(context, "behind", -1, SQLITE_STATIC);
                                },
                                nullptr, nullptr);
        // An EXPECT, so that the connection is closed even when the statement fails.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
};

TEST_F(ReadCacheThread, AReadIsKeptUntilAWriteOfTheThreadTouchesItsTable)
{
    struct Case
    {
        const char* what;
        const char* table;
        const char* read;
        // Run behind the thread: a kept read does not see it.
        const char* unseen;
        // A single statement goes through Write, several go as one batch.
        std::vector<std::string> writes;
        // The first case expects 2 because the fresh read counts both the row written behind the
        // thread and the thread's own.
        const char* after;
    };
    // Gives the last case a row to delete, so its count has to change to reach 0.
    Write("insert into TerminalCapabilities (Model, Attribute, V1) values ('VX1', 'VIDEO', 'vga')");
    const Case cases[] = {
        {"an insert", "SystemConfig", "select count(*) from SystemConfig where Property like 'Cache%'",
         "insert into SystemConfig (Property, Value) values ('CacheA', '1')",
         {"insert into SystemConfig (Property, Value) values ('CacheB', '2')"}, "2"},
        {"an update in a batch, another table's name in a different case", "systemconfig",
         "select Value from SystemConfig where Property='CacheA'", "update SystemConfig set Value='x' where Property='CacheA'",
         {"update Terminals set Value='' where 0", "update SYSTEMCONFIG set Value='3' where Property='CacheA'"}, "3"},
        {"a delete of every row of a table without triggers", "TerminalCapabilities",
         "select count(*) from TerminalCapabilities", nullptr, {"delete from TerminalCapabilities"}, "0"},
    };
    for (const Case& c : cases) {
        const std::string before = Cached(c.read, {c.table});
        if (c.unseen) {
            WriteBehindTheThread(c.unseen);
            EXPECT_EQ(Cached(c.read, {c.table}), before) << c.what << ": kept";
        }
        if (c.writes.size() == 1)
            Write(c.writes.front());
        else {
            CStringArrayEx list;
            for (const std::string& write : c.writes) list.push_back(write);
            ASSERT_EQ(config.ExecuteQueriesAsSystem(list, nullptr, 0), 0) << c.what;
        }
        EXPECT_EQ(Cached(c.read, {c.table}), c.after) << c.what;
    }
    // A write to another table leaves the read kept.
    WriteBehindTheThread("update SystemConfig set Value='4' where Property='CacheA'");
    Write("insert into Tree (TerminalId, ParentId) values (5, 0)");
    // The file holds 4 by now; 3 is the value kept from the second case.
    EXPECT_EQ(Cached("select Value from SystemConfig where Property='CacheA'", {"SystemConfig"}), "3");
}

TEST_F(ReadCacheThread, ARestoreLeavesNothingKept)
{
    const std::string read = "select count(*) from Terminals";
    EXPECT_EQ(Cached(read, {"Terminals"}), "0");
    std::filesystem::create_directories(folder.File("tmp"));
    const std::string source = folder.File("tmp/restore.db");
    ASSERT_TRUE(WriteUpgradedFile(source, 5));
    ASSERT_EQ(config.RestoreDatabase(source, kAllRights), 0);
    const std::string restored = Value(read);
    // A count other than 0 is needed here, or a stale answer could pass the next check.
    ASSERT_NE(restored, "0");
    EXPECT_EQ(Cached(read, {"Terminals"}), restored);
}

// Readers never see a value older than one they saw before, and once the writer is done they all
// see its last write.
TEST_F(ReadCacheThread, ReadersBesideAWriterNeverGoBack)
{
    constexpr int kWrites = 200;
    Write("insert into SystemConfig (Property, Value) values ('Counter', '0')");
    const std::string read = "select cast(Value as integer) from SystemConfig where Property='Counter'";
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            int last = 0;
            while (!done.load()) {
                // The Counter row exists before the readers start, so there is a number to parse;
                // std::stoi throws on empty text.
                const int seen = std::stoi(Cached(read, {"SystemConfig"}));
                if (seen < last) ++backwards;
                last = seen;
            }
        });
    // The values only rise, from 1 to 200, so a reader that sees a smaller number than before was
    // given an old answer.
    for (int i = 1; i <= kWrites; ++i)
        Write("update SystemConfig set Value='" + std::to_string(i) + "' where Property='Counter'");
    done = true;
    // The readers use locals of this test by reference, so they must end before it returns.
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(Cached(read, {"SystemConfig"}), std::to_string(kWrites));
}

// For a DELETE without WHERE, SQLite can clear a table without visiting its rows, and then its
// update hook is not called. The count of 1 is read between the two runs, so the second run has a
// kept answer to end.
TEST_F(ReadCacheThread, ADeleteOfEveryRowRunAgainStillFreesTheReadsOfItsTable)
{
    // The second run reuses the prepared statement, which is not authorized again.
    CBrevaneQuery clear;
    clear.SetSql("delete from TerminalCapabilities");
    Write("insert into TerminalCapabilities (Model, Attribute, V1) values ('VX1', 'VIDEO', 'vga')");
    ASSERT_EQ(clear.Execute(config), 0);
    Write("insert into TerminalCapabilities (Model, Attribute, V1) values ('VX2', 'VIDEO', 'vga')");
    EXPECT_EQ(Cached("select count(*) from TerminalCapabilities", {"TerminalCapabilities"}), "1");
    ASSERT_EQ(clear.Execute(config), 0);
    EXPECT_EQ(Cached("select count(*) from TerminalCapabilities", {"TerminalCapabilities"}), "0");
}

TEST_F(ReadCacheThread, ADropStillDropsItsTable)
{
    Write("create table Scratch (Value text)");
    Write("insert into Scratch values ('x')");
    EXPECT_EQ(Cached("select count(*) from Scratch", {"Scratch"}), "1");
    // The table comes back empty under the same name, so a count of 1 kept from before the drop
    // would show in the last check.
    Write("drop table Scratch");
    EXPECT_EQ(Value("select count(*) from sqlite_master where name = 'Scratch'"), "0");
    Write("create table Scratch (Value text)");
    EXPECT_EQ(Cached("select count(*) from Scratch", {"Scratch"}), "0");
}

}  // namespace

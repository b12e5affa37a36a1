/*
 * Checks that a backup of a database thread in use holds all the rows, that a failed backup leaves
 * an earlier file at the target as it was, and that a page copy of a database in WAL mode holds
 * the last commit. The first two tests go through the fixture's thread and BackupDatabase, while
 * the third opens plain sqlite3 connections and calls CopyDatabasePages on one of them. Results
 * are read back from the copied file, as bytes or by a query on a connection of its own, so they
 * do not rest on what the running thread sees.
 */
#include "DatabaseBackup.h"
#include "DatabaseFileValue.h"
#include "DatabaseThreadFixture.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class DatabaseBackup : public DatabaseThreadFixture
{
protected:
    static std::string FileValue(const std::string& file, const std::string& sql)
    {
        return DatabaseFileValue(file, sql);
    }
    static std::string Bytes(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DatabaseBackup, CopiesTheLiveDatabaseWhileOtherRequestsRunBetweenItsSlices)
{
    ASSERT_EQ(config.ExecuteQueriesAsSystem(List({"create table Filler (id integer primary key, text text)"}), nullptr, 0), 0);
    // Enough pages for many slices: 16384 rows of over 100 bytes.
    CStringArrayEx fill;
    fill.Add("insert into Filler (text) values ('" + std::string(100, 'f') + "')");
    // Each statement doubles the table, so the one row becomes 2^14 = 16384, the count expected in
    // the copy below.
    for (int i = 0; i < 14; ++i) fill.Add("insert into Filler (text) select text || id from Filler");
    ASSERT_EQ(config.ExecuteQueriesAsSystem(fill, nullptr, 0), 0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            Value("select count(*) from Filler");
            ++reads;
        }
    });
    const std::string target = folder.File("Corviskline.db.bak");
    // EXPECT rather than ASSERT, because a return at this point would destroy a std::thread that
    // is still joinable, and that ends the whole process.
    EXPECT_EQ(BackupDatabase(config, target), 0);
    // Must be set before the join, since the reader leaves its loop only when it sees the flag.
    done = true;
    reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(FileValue(target, "pragma integrity_check"), "ok");
    EXPECT_EQ(FileValue(target, "select count(*) from Filler"), "16384");
    // The literal has 15 characters, so the length of 16 takes in its terminating zero as well.
    EXPECT_EQ(Bytes(target).substr(0, 16), std::string("Corviskline 3.X", 16));
    struct stat info{};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    int files = 0;
    // rfind from position 0 is a prefix test, so the backup itself counts as well as a longer name
    // that begins with it; a total of 1 means the backup alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
        files += entry.path().filename().string().rfind("Corviskline.db.bak", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST_F(DatabaseBackup, ADamagedDatabaseOrAMissingFolderLeavesTheOldCopy)
{
    const std::string target = folder.File("Corviskline.db.bak");
    // The stream is a temporary and closes at the end of this statement, so the text is in the
    // file before the backup runs.
    std::ofstream(target) << "older copy";
    ASSERT_EQ(config.ExecuteQueriesAsSystem(List({"create table Damaged (a integer, b integer)",
                                                   "create index DamagedA on Damaged (a)",
                                                   "insert into Damaged values (1, 10)",
                                                   "insert into Damaged values (2, 20)"}),
                                             nullptr, 0),
              0);
    // The schema is edited on a separate connection while the thread is stopped; the restarted
    // thread then reads the altered definition.
    config.Stop(0);
    {
        // The index now claims to hold a column its entries were not made from.
        CSqlConn conn(folder.File("Corviskline.db"));
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        // The entries were built from column a (1 and 2), but the definition now names b (10 and
        // 20). The pages stay readable, so the damage shows only when index and rows are compared.
        ASSERT_EQ(conn.ExecuteBatch({"pragma writable_schema = on",
                                     "update sqlite_master set sql = 'CREATE INDEX DamagedA on Damaged (b)' "
                                     "where name = 'DamagedA'"}),
                  SQLITE_OK);
    }
    ASSERT_TRUE(config.StartThread());

    EXPECT_EQ(BackupDatabase(config, target), SQLITE_CORRUPT);
    EXPECT_EQ(Bytes(target), "older copy");
    EXPECT_NE(BackupDatabase(config, folder.File("missing/Corviskline.db.bak")), 0);
}

// The copy a slave keeps before its install holds the last commit, whether the log could be
// written back into the file first (the file is then copied as it lies) or a reader on older pages
// kept part of it in the log (page by page then).
TEST_F(DatabaseBackup, AKeptCopyHoldsTheLastCommitWhetherOrNotTheLogWasWrittenBack)
{
    const auto exec = [](sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    for (const bool readerOnOlderPages : {false, true}) {
        const std::string live = folder.File(readerOnOlderPages ? "pinned.db" : "free.db");
        sqlite3* writer = nullptr;
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(live.c_str(), &writer), SQLITE_OK);
        // Without automatic checkpoints the commits stay in the log, so a copy of the main file
        // alone would miss rows.
        ASSERT_EQ(exec(writer, "pragma journal_mode=WAL; pragma wal_autocheckpoint=0; create table T (v text);"
                               "insert into T values ('old');"),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_open(live.c_str(), &reader), SQLITE_OK);
        if (readerOnOlderPages) {
            // "begin" alone takes no snapshot; the select does. It pins the reader to the state
            // with only 'old', so the later commit of 'new' cannot be written back completely
            // while this transaction is open.
            ASSERT_EQ(exec(reader, "begin; select count(*) from T;"), SQLITE_OK);
        }
        ASSERT_EQ(exec(writer, "insert into T values ('new')"), SQLITE_OK);

        const std::string kept = live + ".kept";
        EXPECT_EQ(CopyDatabasePages(writer, kept), 0) << readerOnOlderPages;
        EXPECT_EQ(FileValue(kept, "select group_concat(v) from T"), "old,new") << readerOnOlderPages;
        EXPECT_EQ(FileValue(kept, "pragma integrity_check"), "ok") << readerOnOlderPages;
        // The source is in WAL mode, so this shows that the copy does not keep that mode and
        // stands alone as one file.
        EXPECT_EQ(FileValue(kept, "pragma journal_mode"), "delete") << readerOnOlderPages;
        EXPECT_FALSE(std::filesystem::exists(kept + "-wal")) << readerOnOlderPages;
        struct stat info {};
        ASSERT_EQ(stat(kept.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        sqlite3_close(reader);
        sqlite3_close(writer);
    }
}

}  // namespace

/*
 * Checks an SQLite file layer that gives new databases a different 16-byte header while SQLite
 * itself keeps working as usual. Each test registers the layer, runs SQL through it and then reads
 * the first bytes straight from disk, past SQLite. Opening the same file with the stock "unix"
 * layer shows what other programs would see. The tests go through the ways page 1 gets written:
 * creation, vacuum, rollback, attached files, write-ahead logging and the Tcl binding.
 */
#include "platform/HeaderVfs.h"

#include "testing/ScratchDir.h"

#include <sqlite3.h>
#include <tcl.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Db OpenDb(const std::string& path, const char* vfs = nullptr)
{
    sqlite3* db = nullptr;
    // A null layer name selects SQLite's default one. The result is not checked here; a failed
    // open shows up when the first statement fails.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
    return Db(db, sqlite3_close);
}

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

std::string Scalar(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::string value = "<error>";
    // If the statement cannot be prepared or gives no row, "<error>" is returned, so the failure
    // appears in the comparison instead of stopping the helper.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
}

std::string FirstBytes(const std::string& path)
{
    // Starts as 16 zero bytes, so a missing or empty file matches neither header.
    std::string bytes(16, '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), 16);
    return bytes;
}

// The length of 16 is needed to keep the final zero byte, which is part of the header. Without it
// the string would end after 15 characters.
const std::string kOurs("Corviskline 3.X\0", 16);
const std::string kStock("SQLite format 3\0", 16);

class HeaderVfs : public ::testing::Test {
protected:
    // Runs before every test in the same process, so registering again must also return SQLITE_OK.
    void SetUp() override { ASSERT_EQ(RegisterHeaderVfs(), SQLITE_OK); }
    std::string Path(const char* name) const { return dir_.File(name); }
    CScratchDir dir_;
};

TEST_F(HeaderVfs, IsTheDefaultAndWritesOurHeaderWithOwnerOnlyMode)
{
    EXPECT_STREQ(sqlite3_vfs_find(nullptr)->zName, kHeaderVfsName);
    const std::string path = Path("new.db");
    {
        // The scope closes the database before its header and mode are read from disk.
        Db db = OpenDb(path);
        ASSERT_EQ(Exec(db.get(), "PRAGMA page_size=4096; CREATE TABLE t(a); INSERT INTO t VALUES('kept');"), SQLITE_OK);
    }
    EXPECT_EQ(FirstBytes(path), kOurs);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Db again = OpenDb(path);
    EXPECT_EQ(Scalar(again.get(), "SELECT a FROM t"), "kept");
    EXPECT_EQ(Scalar(again.get(), "PRAGMA integrity_check"), "ok");

    Db stock = OpenDb(path, "unix");
    // The stock layer passes our header on as it is. SQLite reads the file only when a statement
    // needs it, so the error comes here and not at opening.
    EXPECT_EQ(Exec(stock.get(), "SELECT * FROM t"), SQLITE_NOTADB);
}

TEST_F(HeaderVfs, StockFileIsReadAndWrittenAsItIs)
{
    const std::string path = Path("stock.db");
    {
        Db stock = OpenDb(path, "unix");
        ASSERT_EQ(Exec(stock.get(), "CREATE TABLE t(a); INSERT INTO t VALUES(1);"), SQLITE_OK);
    }
    {
        Db db = OpenDb(path);
        // VACUUM rebuilds the whole file including page 1, which is where a stock header could be
        // replaced by ours by mistake.
        ASSERT_EQ(Exec(db.get(), "INSERT INTO t VALUES(2); VACUUM;"), SQLITE_OK);
        EXPECT_EQ(Scalar(db.get(), "SELECT sum(a) FROM t"), "3");
    }
    EXPECT_EQ(FirstBytes(path), kStock);
    Db stock = OpenDb(path, "unix");
    EXPECT_EQ(Scalar(stock.get(), "SELECT count(*) FROM t"), "2");
}

TEST_F(HeaderVfs, RollbackAttachAndJournalModeKeepOurHeader)
{
    const std::string path = Path("main.db");
    const std::string other = Path("other.db");
    Db db = OpenDb(path);
    ASSERT_EQ(Exec(db.get(), "CREATE TABLE t(a); INSERT INTO t VALUES(1);"), SQLITE_OK);
    // The journal saves page 1 as SQLite saw it; putting it back must restore our header.
    // A small cache makes the transaction spill to the file before it is rolled back.
    ASSERT_EQ(Exec(db.get(), "PRAGMA cache_size=10; BEGIN; CREATE TABLE u(b); "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200) "
                             "INSERT INTO u SELECT randomblob(3000) FROM n;"), SQLITE_OK);
    // 200 rows of 3000 bytes are about 600000 bytes, far more than ten cached pages hold. The size
    // proves that uncommitted pages reached the file, so the rollback really has to restore it.
    EXPECT_GT(std::filesystem::file_size(path), 100000u);
    ASSERT_EQ(Exec(db.get(), "ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(FirstBytes(path), kOurs);
    // Only t is left, because the creation of u was rolled back as well.
    EXPECT_EQ(Scalar(db.get(), "SELECT count(*) FROM sqlite_master"), "1");
    EXPECT_EQ(Scalar(db.get(), "PRAGMA integrity_check"), "ok");

    ASSERT_EQ(Exec(db.get(), "ATTACH '" + other + "' AS o; CREATE TABLE o.x(c); INSERT INTO o.x VALUES(7);"),
              SQLITE_OK);
    // The attached file is opened through the same layer and gets its own header.
    EXPECT_EQ(FirstBytes(other), kOurs);
    EXPECT_EQ(Scalar(db.get(), "SELECT c FROM o.x"), "7");
}

TEST_F(HeaderVfs, WalKeepsOurHeaderThroughCheckpointsAndServesOtherConnections)
{
    const std::string path = Path("wal.db");
    Db writer = OpenDb(path);
    // SQLite answers with the mode now in force. It is "wal" only if the layer also passes on the
    // shared-memory methods that this mode needs.
    ASSERT_EQ(Scalar(writer.get(), "PRAGMA journal_mode=WAL"), "wal");
    ASSERT_EQ(Exec(writer.get(), "CREATE TABLE t(a); INSERT INTO t VALUES(1);"), SQLITE_OK);
    EXPECT_EQ(FirstBytes(path), kOurs);

    // A reader keeps its snapshot while the writer commits beside it.
    Db reader = OpenDb(path);
    // BEGIN alone takes no snapshot; the SELECT does. Without it the reader would see the second
    // row at once.
    ASSERT_EQ(Exec(reader.get(), "BEGIN; SELECT count(*) FROM t;"), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "INSERT INTO t VALUES(2);"), SQLITE_OK);
    EXPECT_EQ(Scalar(reader.get(), "SELECT count(*) FROM t"), "1");
    // Ends the snapshot, so the next count includes the new row. It also lets the checkpoint below
    // copy everything, which an old reader would hold up.
    ASSERT_EQ(Exec(reader.get(), "COMMIT"), SQLITE_OK);
    EXPECT_EQ(Scalar(reader.get(), "SELECT count(*) FROM t"), "2");

    // Moves the logged pages into the main file and cuts the log to zero length, so page 1 is
    // written there again.
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    EXPECT_EQ(FirstBytes(path), kOurs);
    reader.reset();
    // The last connection to close removes the log file, so both must be gone before the check.
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    Db again = OpenDb(path);
    // The mode is stored in the database header beyond the first 16 bytes, so it must survive the
    // header exchange and reopening.
    EXPECT_EQ(Scalar(again.get(), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(again.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar(again.get(), "SELECT count(*) FROM t"), "2");
}

TEST_F(HeaderVfs, TclSqliteCommandUsesIt)
{
    const std::string path = Path("tcl.db");
    std::unique_ptr<Tcl_Interp, decltype(&Tcl_DeleteInterp)> interp(Tcl_CreateInterp(), Tcl_DeleteInterp);
    // The script names no layer, so the Tcl command takes the default one. Our header appears only
    // if the extension uses the same SQLite library in which the layer was registered. The braces
    // keep Tcl from interpreting characters in the path.
    const std::string script = "load /usr/lib/tcltk/sqlite3/libtclsqlite3.so Sqlite3\n"
                               "sqlite3 db {" + path + "}\n"
                               "db eval {CREATE TABLE t(a); INSERT INTO t VALUES(5)}\n"
                               "db close";
    ASSERT_EQ(Tcl_Eval(interp.get(), script.c_str()), TCL_OK) << Tcl_GetStringResult(interp.get());
    EXPECT_EQ(FirstBytes(path), kOurs);
}

}  // namespace

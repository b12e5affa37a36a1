/*
 * Checks that a restore replaces the live tables with those of a staged file, or refuses and
 * leaves everything as it was. The fixture opens a live database in a scratch folder, adds marker
 * rows with id 99 and takes a snapshot, against which the refusal tests compare after each
 * attempt. StoredTables reads a file through a connection of its own, while LiveState adds what
 * has to be read through the open database. A successful restore makes the snapshot stale, so
 * tests that compare with it do their refusals first.
 */
#include "BVDB.h"
#include "OldVersionFixtures.h"
#include "RawDb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace {

// An unknown table gives an empty list, not an error, and StoredTables relies on that to skip
// tables.
std::vector<std::string> ColumnsOf(const std::string& path, const std::string& table)
{
    CPlainDb file(path);
    return ReadColumn(file.Handle(), "select name from pragma_table_info('" + table + "') order by cid");
}

// Every stored table but the change table, each as its rows in row-id order; with a reference
// file, only the columns that its table of the same name has, in its order.
std::map<std::string, TextRows> StoredTables(const std::string& path, const std::string& reference = {})
{
    CPlainDb file(path);
    std::map<std::string, TextRows> tables;
    for (const std::string& table :
         ReadColumn(file.Handle(), "select name from sqlite_master where type='table' and name<>'triggerdata'")) {
        std::string columns;
        // Columns a and b become "[a],[b]". Brackets let names with quotes, spaces or semicolons
        // through as plain identifiers.
        for (const std::string& column : ColumnsOf(reference.empty() ? path : reference, table))
            columns += (columns.empty() ? "[" : ",[") + column + "]";
        if (columns.empty()) continue;  // a table the reference does not have
        // The fixed order makes two reads comparable with ==, and a row that moved counts as a
        // difference.
        tables[table] = ReadRows(file.Handle(), "select " + columns + " from [" + table + "] order by rowid");
    }
    return tables;
}

class Restore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_live.SetFileName(m_folder.File("Corviskline.db"));
        ASSERT_EQ(m_live.Open(), 0);
        sqlite3* db = m_live.GetHandle();
        // The rows with 99 and 'Live' mark the state before a restore: they must survive a
        // refusal, and those in replaced tables must be gone after a success.
        ASSERT_EQ(Exec(db, "insert into Terminals (TerminalId,Attribute,Value) values (99,'Name','live');"
                           "insert into Tree values (99,0);"
                           "insert into BrevanePermissions (GroupName,Permissions) values ('Live',1);"
                           "insert into Locks ([table],object,LockedBy) values ('Terminals','99',1);"),
                  SQLITE_OK);
        // Taken last, so that it includes the rows just added and any change records they caused.
        m_liveBefore = LiveState();
    }

    // A path in the staging folder beside the database, where uploads land.
    std::string Staged(const std::string& name)
    {
        std::filesystem::create_directories(m_folder.File("tmp"));
        return m_folder.File("tmp/" + name);
    }

    // The stored tables, the runtime Locks rows and the change records of the open database.
    std::map<std::string, TextRows> LiveState()
    {
        // This part uses a second connection to the file, so it sees only what the live one has
        // committed.
        std::map<std::string, TextRows> state = StoredTables(m_folder.File("Corviskline.db"));
        const int64_t mask = m_live.GetRightsMask();
        // Raised so that a mask the test left behind cannot narrow the reads, and put back below
        // because the tests also check the mask itself.
        m_live.SetRightsMask(kAllRights);
        // The parentheses keep these keys apart from the table names that StoredTables entered.
        state["(Locks)"] = ReadRows(m_live.GetHandle(), "select * from Locks");
        state["(triggerdata)"] = ReadRows(m_live.GetHandle(), "select * from triggerdata");
        state["(temptriggerdata)"] = ReadRows(m_live.GetHandle(), "select * from temptriggerdata");
        m_live.SetRightsMask(mask);
        return state;
    }

    // Declared before m_live, so it is destroyed after it and the folder outlives the database
    // object.
    CScratchDir m_folder;
    CBVDB m_live;
    std::map<std::string, TextRows> m_liveBefore;
};

TEST_F(Restore, TablesHoldTheFilesRowsAndNoChangeRecordsUnderTheCallersRights)
{
    // The path and one table name need quoting; a table only the file has is left out.
    const std::string source = Staged("it's a backup.db");
    WriteOldVersionFile(source, 5);
    // The temporary CPlainDb lives until the whole statement ends, which keeps its handle valid
    // while Exec runs.
    ASSERT_EQ(Exec(CPlainDb(source).Handle(), "create table [odd\"name] (a); insert into [odd\"name] values ('file');"
                                             "create table [x; drop table Users] (a); insert into [x; drop table Users] values (1);"),
              SQLITE_OK);
    // The extra table is added through a plain connection while the live database is closed;
    // opening it again below makes it part of the live schema.
    m_live.Close();
    ASSERT_EQ(Exec(CPlainDb(m_folder.File("Corviskline.db")).Handle(), "create table [odd\"name] (a); insert into [odd\"name] values ('live');"),
              SQLITE_OK);
    ASSERT_EQ(m_live.Open(), 0);
    // The reopened database needs a lock row again; the check for exactly one at the end shows
    // that a restore leaves Locks alone.
    ASSERT_EQ(Exec(m_live.GetHandle(), "insert into Locks ([table],object,LockedBy) values ('Terminals','99',1)"), SQLITE_OK);

    // A mask left from an earlier request must not count.
    m_live.SetRightsMask(0);
    // The rights passed in decide, not the mask of 0 set above, and that mask must be back in
    // place afterwards.
    EXPECT_EQ(m_live.RestoreDatabase(source, kAllRights), SQLITE_OK);
    EXPECT_EQ(m_live.GetRightsMask(), 0);

    const std::string liveFile = m_folder.File("Corviskline.db");
    // With the live file as reference, tables and columns found only in the source drop out. A
    // table found only in the live file would still fail the comparison below, as an extra key.
    const std::map<std::string, TextRows> expected = StoredTables(source, liveFile);
    EXPECT_EQ(expected.count("x; drop table Users"), 0u);
    EXPECT_EQ(StoredTables(liveFile), expected);
    // Both files had this table, with 'live' in one and 'file' in the other, so the source's row
    // must have replaced the old one.
    EXPECT_EQ(expected.at("odd\"name"), (TextRows{{"file"}}));
    EXPECT_EQ(expected.at("Terminals").back(), (TextRows::value_type{"5", "10", "VideoPortMapping", "string", "1;2;3;4;5", "0"}));

    const std::map<std::string, TextRows> live = LiveState();
    EXPECT_TRUE(live.at("(triggerdata)").empty());
    EXPECT_TRUE(live.at("(temptriggerdata)").empty());
    EXPECT_EQ(live.at("(Locks)").size(), 1u);
}

TEST_F(Restore, RefusesFilesWithoutAUsableSchemaAndChangesNothing)
{
    // A null `bytes` and an empty one differ: with no `sql` either, null leaves the path without a
    // file, while "" creates a file of zero length.
    struct Case {
        const char* name;
        const char* sql;    // statements that make the file, or
        const char* bytes;  // its bytes; neither: no file
        int expected;
        size_t cut = 0;     // bytes cut from the end of the file the statements made
    } cases[] = {
        {"missing file", nullptr, nullptr, SQLITE_CANTOPEN},
        {"empty file", nullptr, "", CBVDB::kNoUsableVersion},
        {"tables without version", "create table Terminals (a); insert into Terminals values (1)", nullptr,
         CBVDB::kNoUsableVersion},
        {"version 0", "create table Version (Version integer); insert into Version values (0)", nullptr,
         CBVDB::kNoUsableVersion},
        {"text version", "create table Version (Version integer); insert into Version values ('abc')", nullptr,
         CBVDB::kNoUsableVersion},
        {"empty version table", "create table Version (Version integer)", nullptr, CBVDB::kNoUsableVersion},
        {"newer version", "create table Version (Version integer); insert into Version values (10)", nullptr,
         CBVDB::kNewerSchema},
        {"failing upgrade", "create table Version (Version integer); insert into Version values (3)", nullptr,
         SQLITE_ERROR},
        {"not a database", nullptr, "This file holds a letter, not a database. It is long enough to matter.",
         SQLITE_NOTADB},
        {"cut file", "create table Version (Version integer); insert into Version values (9);"
                     "create table Terminals (TerminalId integer, Attribute text, Value text);"
                     "insert into Terminals values (5, 'Name', 'cut')",
         nullptr, SQLITE_CORRUPT, 2048},
        {"cut old file", "create table Version (Version integer); insert into Version values (8);"
                         "create table Terminals (TerminalId integer, Attribute text, Value text);"
                         "insert into Terminals values (5, 'Name', 'cut')",
         nullptr, SQLITE_CORRUPT, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Staged(std::string(c.name) + ".db");
        if (c.sql) {
            // Runs before the cut below, which needs the finished file on disk.
            ASSERT_EQ(Exec(CPlainDb(source).Handle(), c.sql), SQLITE_OK);
        }
        if (c.bytes) WriteBytes(source, c.bytes);
        if (c.cut) {
            const std::string whole = ReadBytes(source);
            // The file must be longer than the cut, or the unsigned subtraction wraps and nothing
            // is removed. Taking three pages of 4096 bytes, 12288 bytes become 10240 and the last
            // page loses half.
            WriteBytes(source, whole.substr(0, whole.size() - c.cut));
        }
        // Noted before the call, because opening a missing path with SQLite can create it; a
        // refused restore must not leave a new file behind.
        const bool exists = std::filesystem::exists(source);
        const std::string bytes = exists ? ReadBytes(source) : "";

        EXPECT_EQ(m_live.RestoreDatabase(source, kAllRights), c.expected);
        // One live database serves the whole table of cases, so damage from one case would show
        // here under its own trace name.
        EXPECT_EQ(LiveState(), m_liveBefore);
        EXPECT_EQ(std::filesystem::exists(source), exists);
        if (exists) {
            // Also holds for the old versions, where the refusal may come only once an upgrade has
            // been tried.
            EXPECT_EQ(ReadBytes(source), bytes);
        }
    }
}

TEST_F(Restore, NeedsInstallFilesAndTheRightsToWriteEveryReplacedTable)
{
    const std::string source = Staged("backup.db");
    WriteOldVersionFile(source, 8);
    // Connect, Administer, Install Files alone and with every right but one table's.
    for (int64_t rights : {int64_t{0x3}, int64_t{0x13}, int64_t{0x83}, int64_t{0x7FFFFFFF & ~0x400}}) {
        SCOPED_TRACE(rights);
        EXPECT_EQ(m_live.RestoreDatabase(source, rights), SQLITE_AUTH);
        EXPECT_EQ(LiveState(), m_liveBefore);
        // LiveState puts back whatever mask it found, so this still sees what the restore left.
        EXPECT_EQ(m_live.GetRightsMask(), kAllRights);
    }
    // A real administrators' group mask: the version row stays the server's own.
    EXPECT_EQ(m_live.RestoreDatabase(source, 0x7FFFFFFF), SQLITE_OK);
    // The file was written as version 8, so 9 shows that the restored database ends at the current
    // version.
    EXPECT_EQ(ReadValue(m_live.GetHandle(), "select Version from Version"), "9");
    EXPECT_EQ(ReadValue(m_live.GetHandle(), "select count(*) from Terminals where TerminalId = 99"), "0");
}

TEST_F(Restore, ReadsOnlyARegularFileOfTheStagingFolder)
{
    const std::string good = Staged("good.db");
    WriteOldVersionFile(good, 8);
    const std::string outside = m_folder.File("outside.db");
    // A valid file of the same version as good.db, so a refusal can only come from where it lies.
    WriteOldVersionFile(outside, 8);
    // A plain open for reading on a pipe waits for a writer, so a restore that did not check the
    // file type first could hang here.
    ASSERT_EQ(mkfifo(Staged("pipe.db").c_str(), 0600), 0);
    // The link lies in the folder but its target does not, so a check of the path's text alone
    // would let it through.
    std::filesystem::create_symlink(outside, Staged("link.db"));
    std::filesystem::create_directories(Staged("sub"));
    // The paths with ".." start with the folder's name yet lead out of it, and "sub" must exist
    // for the longer one to resolve. The last path is relative, so it depends on the working
    // directory.
    for (const std::string& path : {outside, Staged("pipe.db"), Staged("link.db"), Staged("sub"),
                                    Staged("../outside.db"), Staged("sub/../../outside.db"), std::string("tmp/good.db")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(m_live.RestoreDatabase(path, kAllRights), SQLITE_CANTOPEN) << "answers like a missing file";
        EXPECT_EQ(LiveState(), m_liveBefore);
    }
    // Dots alone are no reason to refuse: this path resolves to good.db inside the folder. It
    // comes last because its success changes the live state.
    EXPECT_EQ(m_live.RestoreDatabase(Staged("sub/../good.db"), kAllRights), SQLITE_OK);
}

}  // namespace

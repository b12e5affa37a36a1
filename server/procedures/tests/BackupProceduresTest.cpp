/*
 * Tests the configuration backup, its restore and the ClearEventLog procedure against real
 * database files in the fixture's folder. Most tests run a procedure under some account, then open
 * the resulting file or query the live tables to see what really happened. An answer without
 * columns stands for a successful backup, while a failed one has a row with Result and Error. The
 * clock is fixed in SetUp, so dated file names can be spelled out.
 */
#include "DatabaseFileValue.h"
#include "FileProceduresFixture.h"
#include "ReportEnvironment.h"
#include "ReportTime.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

class BackupProceduresTest : public FileProceduresFixture
{
protected:
    void SetUp() override
    {
        FileProceduresFixture::SetUp();
        // The report environment is global state: it gives backups their folder and clock here,
        // and TearDown has to clear it so that later tests don't inherit either.
        SetReportEnvironment({folder.File(""), nullptr, [] { return ReportTime(); }});
    }
    void TearDown() override
    {
        SetReportEnvironment({});
        FileProceduresFixture::TearDown();
    }

    CDataTable Backup(const std::string& name, const Account& account = kAdmin)
    {
        return RunAs(account, "BackupConfigurationDirect", TextTable({"OutputFile", name}));
    }

    static std::string FileValue(const std::string& file, const std::string& sql)
    {
        return DatabaseFileValue(file, sql);
    }
};

TEST_F(BackupProceduresTest, ABackupTakenWhileAWriterRunsIsWholeAndRestores)
{
    ASSERT_TRUE(Sql("create table Filler (id integer primary key, text text)"));
    ASSERT_TRUE(Sql("insert into Filler (text) values ('" + std::string(100, 'f') + "')"));
    // Each pass copies all rows so far, so the single row becomes 2, 4, 8 and finally 4096, which
    // gives the backup a table of some size to copy while the writer runs.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Sql("insert into Filler (text) select text || id from Filler"));
    ASSERT_TRUE(Sql("insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'kept')"));

    std::atomic<bool> done{false};
    std::atomic<int> writes{0};
    // No ASSERT may stand between here and the join: it would return early and destroy a joinable
    // thread, which ends the whole test program.
    std::thread writer([&] {
        while (!done) {
            CBrevaneQuery query;
            query.SetSql("insert into Filler (text) values ('w')");
            if (query.Execute(thread) == 0) ++writes;
        }
    });
    const CDataTable answer = Backup("tmp/backup.db");
    // Set only after the backup has answered, so the writer keeps inserting until the copy is
    // finished.
    done = true;
    writer.join();

    EXPECT_EQ(answer.GetColumnCount(), 0);
    // With no successful insert the backup would have had no competing writer, and the integrity
    // check below would prove little.
    EXPECT_GT(writes.load(), 0);
    const std::string target = folder.File("tmp/backup.db");
    EXPECT_EQ(FileValue(target, "pragma integrity_check"), "ok");
    struct stat info{};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Only the owner may read or write the copy.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The copy is what a restore accepts.
    ASSERT_TRUE(Sql("update Terminals set Value = 'changed' where TerminalId = 7"));
    EXPECT_EQ(Answer(RunAs(kAdmin, "InstallConfiguration", TextTable({"path", "C:\\Brevane\\tmp\\backup.db"}))),
              std::vector<std::string>{"0"});
    // The row was set to 'changed' after the backup, so 'kept' can only have come from the
    // restored file.
    EXPECT_EQ(Rows("select Value from Terminals where TerminalId = 7").GetStringAt(0, 0), "kept");
    EXPECT_EQ(services->Events().back(),
              "System|Configuration|Install|system|0|system|admin|Configuration database restored from backup.db");
    EXPECT_EQ(services->refreshes, 1);
}

TEST_F(BackupProceduresTest, ARestoreNeedsEveryRightItsTablesNeed)
{
    ASSERT_TRUE(Sql("insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'kept')"));
    ASSERT_EQ(Backup("tmp/backup.db").GetColumnCount(), 0);
    ASSERT_TRUE(Sql("update Terminals set Value = 'live' where TerminalId = 7"));

    // Install Files alone may not write the restored tables.
    const CDataTable refused = RunWithMask(kRightInstallFiles | 0x3, "InstallConfiguration",
                                           TextTable({"path", "C:\\Brevane\\tmp\\backup.db"}));
    ASSERT_EQ(refused.GetRowCount(), 1);
    EXPECT_NE(refused.GetString(0, "Result"), "0");
    EXPECT_EQ(Rows("select Value from Terminals where TerminalId = 7").GetStringAt(0, 0), "live");
    // A refused restore still leaves an event, with the failure in its text.
    EXPECT_EQ(services->Events().back(),
              "System|Configuration|Install|system|0|system|installer|Configuration database restore from backup.db "
              "failed");
}

TEST_F(BackupProceduresTest, TheDefaultNameIsDatedAndOverwrittenWithinTheMinute)
{
    const std::string expected = folder.File("CorvisklineConfigBackup_2025_03_03_14_05.db");
    // The clock stands still, so both runs produce the same name. The file holds 1 Terminals row
    // after the first run and 2 after the second, which shows that it was replaced.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(Sql("insert into Terminals (TerminalId, Attribute, Value) values (" + std::to_string(run) +
                        ", 'Name', 'n')"));
        EXPECT_EQ(RunAs(kAdmin, "BackupConfigurationDirect", CDataTable()).GetColumnCount(), 0);
        EXPECT_EQ(FileValue(expected, "select count(*) from Terminals"), std::to_string(run + 1));
    }
    // A given name is a date format too.
    EXPECT_EQ(Backup(folder.File("Reports_%Y.db")).GetColumnCount(), 0);
    // %Y became 2025 from the fixed clock.
    EXPECT_EQ(FileValue(folder.File("Reports_2025.db"), "pragma integrity_check"), "ok");
}

TEST_F(BackupProceduresTest, RefusedOrFailedBackupsAnswerTheErrorAndKeepTheOldFile)
{
    // Two of these lead out of the folder; the other three are plain names that must not be
    // overwritten by a backup.
    for (const std::string name : {"/tmp/elsewhere.db", "../outside.db", "Corviskline.db", "CKHistory.db",
                                   "brevane.conf"}) {
        const CDataTable answer = Backup(name);
        ASSERT_EQ(answer.GetRowCount(), 1) << name;
        EXPECT_EQ(answer.GetString(0, "Result"), "Error") << name;
        // "refused" marks a name turned down, while the failed copy further down says "failed".
        EXPECT_NE(answer.GetString(0, "Error").find("refused"), std::string::npos) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/elsewhere.db"));
    // The live database must still open and hold its tables after its own name was given as the
    // target.
    EXPECT_NE(FileValue(folder.File("Corviskline.db"), "select count(*) from Terminals"), "<cannot open>");

    // A folder in the way of the rename: the copy fails and what stood there stays.
    std::filesystem::create_directories(folder.File("old.db/inside"));
    const CDataTable failed = Backup("old.db");
    ASSERT_EQ(failed.GetRowCount(), 1);
    EXPECT_EQ(failed.GetString(0, "Result"), "Error");
    EXPECT_NE(failed.GetString(0, "Error").find("failed"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("old.db/inside")));
}

TEST_F(BackupProceduresTest, AConsoleCallerNeedsTheAdministrationRight)
{
    EXPECT_EQ(Answer(Backup("tmp/backup.db", kOperator)), std::vector<std::string>{"Error|Access Denied"});
    // The right is checked before any file is created.
    EXPECT_FALSE(std::filesystem::exists(folder.File("tmp/backup.db")));
}

TEST_F(BackupProceduresTest, ClearEventLogChangesNothing)
{
    CDataTable output = TextTable({"Result", "kept"});
    // The output handed in comes back as it was, even for an account without rights.
    EXPECT_EQ(Answer(RunAs(kNobody, "ClearEventLog", TextTable({"x", "1"}), output)), std::vector<std::string>{"kept"});
}

}  // namespace

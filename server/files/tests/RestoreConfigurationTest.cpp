#include "BVDB.h"
#include "FilesFixture.h"
#include "ReaderPool.h"
#include "ServerManagerServices.h"
#include "TablePolicy.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <thread>

namespace {

// Records the server manager's steps in the order the restore takes them.
class RecordingServerManager : public CServerManagerServices
{
public:
    void SetStarting(bool starting) override { steps.push_back(starting ? "starting" : "started"); }
    void StopThreads(bool withSync) override { steps.push_back(withSync ? "stop all" : "stop"); }
    void StartThreads(bool withListeners) override { steps.push_back(withListeners ? "start all" : "start"); }
    void WaitForStoppedThreads(std::chrono::milliseconds) override { steps.push_back("wait stopped"); }
    void ClearEvenloadTables() override { steps.push_back("clear evenload"); }
    void InitEvenloadLoad() override { steps.push_back("init evenload"); }
    void ReloadSettings() override { steps.push_back("settings"); }
    void ReloadPermissions(bool force) override { steps.push_back(force ? "permissions" : "permissions?"); }
    void SetConfigurationReplaced() override { steps.push_back("replaced"); }

    std::vector<std::string> steps;
};

// Holds a copy's install where its threads stop, the moment the database is about to be replaced,
// until the test lets it go on.
class HeldServerManager : public RecordingServerManager
{
public:
    void StopThreads(bool withSync) override
    {
        RecordingServerManager::StopThreads(withSync);
        reached.set_value();
        goOn.get_future().wait();
    }

    std::promise<void> reached;
    std::promise<void> goOn;
};

class RestoreConfigurationTest : public FilesFixture
{
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        // A restore reads only from the staging folder beside the database.
        std::filesystem::create_directories(folder.File("tmp"));
        CBVDB other;
        other.SetFileName(folder.File("tmp/backup.db"));
        ASSERT_EQ(other.Open(), 0);
        CStringArrayEx rows;
        ASSERT_EQ(other.ExecuteBatch({"insert into Terminals (TerminalId,Attribute,Value) values (7,'Name','restored')"}),
                  0);
        other.Close();
        Run("insert into Terminals (TerminalId,Attribute,Value) values (8,'Name','live')");
        Run("insert into TerminalArp (TerminalId, IPAddress) values (8, '10.0.0.8')");
        files->SetServerManager(&manager);
    }
    std::vector<std::string> Names() { return Rows("select Value from Terminals where Attribute = 'Name'"); }

    RecordingServerManager manager;
};

TEST_F(RestoreConfigurationTest, StepsInOrderAroundTheCopy)
{
    EXPECT_EQ(files->RestoreConfiguration(folder.File("tmp/backup.db"), kAllRights), 0);
    EXPECT_EQ(manager.steps, (std::vector<std::string>{"starting", "stop", "clear evenload", "wait stopped", "settings",
                                                       "init evenload", "start", "replaced", "started",
                                                       "permissions"}));
    EXPECT_EQ(Names(), std::vector<std::string>{"restored"});
    EXPECT_TRUE(Rows("select * from TerminalArp").empty());
}

TEST_F(RestoreConfigurationTest, ABadFileGivesItsErrorAndChangesNothing)
{
    WriteFileBytes(folder.File("tmp/junk.db"), Bytes(4096, 'j'));
    const int rc = files->RestoreConfiguration(folder.File("tmp/junk.db"), kAllRights);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(rc, files->RestoreConfiguration(folder.File("tmp/junk.db"), kAllRights));
    const std::vector<std::string> once{"starting", "stop", "clear evenload", "wait stopped", "init evenload", "start", "started"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(manager.steps, twice);
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
    EXPECT_EQ(Rows("select IPAddress from TerminalArp"), std::vector<std::string>{"10.0.0.8"});
}

TEST_F(RestoreConfigurationTest, RefusedWithoutAServerManager)
{
    files->SetServerManager(nullptr);
    EXPECT_EQ(files->RestoreConfiguration(folder.File("tmp/backup.db"), kAllRights), -1);
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
}

// The whole file replaces the database, the old one kept first, readable by the server alone.
TEST_F(RestoreConfigurationTest, ACopyInstallsTheWholeFileAndKeepsTheOldOne)
{
    const std::string kept = folder.File("Corviskline.db.replaced-1");
    int keptResult = -1;
    EXPECT_EQ(files->InstallConfigurationCopy(folder.File("tmp/backup.db"), kAllRights, kept, keptResult), 0);
    EXPECT_EQ(keptResult, 0);
    EXPECT_EQ(manager.steps, (std::vector<std::string>{"starting", "stop", "clear evenload", "wait stopped", "settings",
                                                       "init evenload", "start", "replaced", "started",
                                                       "permissions"}));
    EXPECT_EQ(Names(), std::vector<std::string>{"restored"});
    EXPECT_TRUE(Rows("select * from TerminalArp").empty());
    EXPECT_TRUE(Rows("select * from triggerdata").empty());

    struct stat info {};
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CBVDB old;
    old.SetFileName(kept);
    ASSERT_EQ(old.Open(), 0);
    CSqlQuery read;
    read.SetSql("select Value from Terminals where Attribute = 'Name'");
    CDataTable rows;
    ASSERT_EQ(read.Execute(old, &rows), 0);
    ASSERT_EQ(rows.GetRowCount(), 1);
    EXPECT_EQ(rows.GetStringAt(0, 0), "live");
    old.Close();
}

// The copy installs whatever its page size beside the live file's (made elsewhere, or by an older
// tool: the page copy into the live file refused it), and the log the whole copy went through is
// cut back at once.
TEST_F(RestoreConfigurationTest, ACopyOfAnotherPageSizeInstallsAndLeavesNoLargeLog)
{
    for (const int pageSize : {1024, 65536})
    {
        SCOPED_TRACE(pageSize);
        const std::string copy = folder.File("tmp/sized.db");
        std::filesystem::copy_file(folder.File("tmp/backup.db"), copy, std::filesystem::copy_options::overwrite_existing);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(copy.c_str(), &raw), SQLITE_OK);
        const std::string resize = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + std::to_string(pageSize) + "; VACUUM;";
        EXPECT_EQ(sqlite3_exec(raw, resize.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        Run("delete from Terminals");
        Run("insert into Terminals (TerminalId,Attribute,Value) values (8,'Name','live')");

        int keptResult = -1;
        EXPECT_EQ(files->InstallConfigurationCopy(copy, kAllRights, "", keptResult), 0);
        EXPECT_EQ(Names(), std::vector<std::string>{"restored"});
        EXPECT_EQ(Rows("PRAGMA page_size"), std::vector<std::string>{"4096"}) << "the live file keeps its own";
        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(folder.File("Corviskline.db-wal"), error), 0u);
    }
}

// A write larger than the log's bound leaves it no larger than that once it is checkpointed.
TEST_F(RestoreConfigurationTest, TheLogIsCutBackToItsBoundAfterALargeWrite)
{
    Run("create table Bulk (b blob)");
    std::string bulk = "insert into Bulk values (zeroblob(65536))";
    for (int row = 1; row < 400; ++row) bulk += ", (zeroblob(65536))";
    Run(bulk);
    const std::string wal = folder.File("Corviskline.db-wal");
    ASSERT_GT(std::filesystem::file_size(wal), static_cast<uintmax_t>(CReaderPool::kWalSizeLimit));
    // The commit's checkpoint emptied the log; the next write starts it again from its beginning.
    Run("insert into Bulk values (x'00')");
    EXPECT_LE(std::filesystem::file_size(wal), static_cast<uintmax_t>(CReaderPool::kWalSizeLimit));
}

// A file that is no usable database is refused before anything stops.
TEST_F(RestoreConfigurationTest, ABadCopyIsRefusedBeforeTheServerStops)
{
    WriteFileBytes(folder.File("tmp/junk.db"), Bytes(4096, 'j'));
    const std::string kept = folder.File("Corviskline.db.replaced-1");
    int keptResult = -1;
    EXPECT_NE(files->InstallConfigurationCopy(folder.File("tmp/junk.db"), kAllRights, kept, keptResult), 0);
    EXPECT_EQ(keptResult, -1);
    EXPECT_TRUE(manager.steps.empty());
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
}

// What a kill late in a copy's check leaves: the file as it was then, with its hot journal beside it
// (the original pages of a change some of whose pages already reached the file).
void LeaveUnfinishedCheck(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open(path.c_str(), &raw);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    ASSERT_EQ(opened, SQLITE_OK);
    const auto run = [raw](const char* sql) { return sqlite3_exec(raw, sql, nullptr, nullptr, nullptr); };
    ASSERT_EQ(run("PRAGMA journal_mode=DELETE; create table Spill (b blob);"
                  "insert into Spill with recursive n(x) as (select 1 union all select x + 1 from n where x < 200)"
                  " select zeroblob(3000) from n;"),
              SQLITE_OK);
    ASSERT_EQ(run("PRAGMA cache_size=2; begin; update Spill set b = zeroblob(3001);"), SQLITE_OK);
    const std::string journal = path + "-journal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    std::filesystem::copy_file(journal, journal + ".held");
    run("rollback");
    db.reset();
    std::filesystem::rename(journal + ".held", journal);
}

// A kill late in the check of a received copy left its journal in the staging folder: the next
// copy, received under the same name, installs whole, whether it came through the staging folder
// or was put there some other way, and nothing of the earlier file is played back into it.
TEST_F(RestoreConfigurationTest, AnUnfinishedInstallsLeftoversNeverRefuseTheNextCopy)
{
    const std::string staged = folder.File("tmp/Corviskline.db");
    const Bytes next = ReadFileBytes(folder.File("tmp/backup.db"));
    for (const bool throughTheFolder : {true, false})
    {
        SCOPED_TRACE(throughTheFolder ? "received into the staging folder" : "written there");
        std::filesystem::copy_file(folder.File("tmp/backup.db"), staged, std::filesystem::copy_options::overwrite_existing);
        ASSERT_NO_FATAL_FAILURE(LeaveUnfinishedCheck(staged));
        WriteFileBytes(staged + "-wal", Bytes(4096, 'w'));
        WriteFileBytes(staged + "-shm", Bytes(32768, 's'));
        Run("update Terminals set Value = 'live'");
        if (throughTheFolder)
        {
            std::string name = "Corviskline.db";
            ASSERT_EQ(files->InstallDirectory().SaveTempFile(name, next.size(), next.data()), 0);
            ASSERT_EQ(name, staged);
        }
        else
            WriteFileBytes(staged, next);
        int keptResult = -1;
        EXPECT_EQ(files->InstallConfigurationCopy(staged, kAllRights, "", keptResult), 0);
        EXPECT_EQ(Names(), std::vector<std::string>{"restored"});
        EXPECT_TRUE(Rows("select name from sqlite_master where name = 'Spill'").empty());
        for (const char* side : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(std::filesystem::exists(staged + side)) << side;
    }
}

// While a copy is being installed, a read of another thread is answered, from the old database
// until the new one is in.
TEST_F(RestoreConfigurationTest, AReadDuringACopysInstallIsAnsweredFromTheOldDatabase)
{
    HeldServerManager held;
    files->SetServerManager(&held);
    int keptResult = -1;
    std::future<int> installed = std::async(std::launch::async, [&] {
        return files->InstallConfigurationCopy(folder.File("tmp/backup.db"), kAllRights, "", keptResult);
    });
    held.reached.get_future().wait();
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
    held.goOn.set_value();
    EXPECT_EQ(installed.get(), 0);
    EXPECT_EQ(keptResult, -1) << "nothing asked to be kept";
    EXPECT_EQ(Names(), std::vector<std::string>{"restored"});
}

}  // namespace

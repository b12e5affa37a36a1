#include "BVDB.h"
#include "FilesFixture.h"
#include "ServerManagerServices.h"
#include "TablePolicy.h"

#include <filesystem>

namespace {

// Records the server manager's steps in the order the restore takes them.
class RecordingServerManager : public CServerManagerServices
{
public:
    void SetStarting(bool starting) override { steps.push_back(starting ? "starting" : "started"); }
    void StopThreads(bool withSync) override { steps.push_back(withSync ? "stop all" : "stop"); }
    void StartThreads(bool withListeners) override { steps.push_back(withListeners ? "start all" : "start"); }
    void ClearEvenloadTables() override { steps.push_back("clear evenload"); }
    void InitEvenloadLoad() override { steps.push_back("init evenload"); }
    void ReloadSettings() override { steps.push_back("settings"); }
    void ReloadPermissions(bool force) override { steps.push_back(force ? "permissions" : "permissions?"); }
    void SetConfigurationReplaced() override { steps.push_back("replaced"); }

    std::vector<std::string> steps;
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
    EXPECT_EQ(manager.steps, (std::vector<std::string>{"starting", "stop", "clear evenload", "settings",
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
    const std::vector<std::string> once{"starting", "stop", "clear evenload", "init evenload", "start", "started"};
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

}  // namespace

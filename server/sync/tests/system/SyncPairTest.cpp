#include "ConsoleSink.h"
#include "InstallFixtures.h"
#include "SyncGroupFixture.h"

namespace {

using namespace std::chrono_literals;

// Two real servers that list each other: the one started first is the older, so the master.
class SyncPair : public SyncGroupFixture
{
protected:
    void SetUp() override { MakeNodes(2); }
    CBrevaneNode& Master() { return Node(0); }
    CBrevaneNode& Slave() { return Node(1); }
    void StartBoth()
    {
        ASSERT_TRUE(Master().Start());
        ASSERT_TRUE(Slave().Start());
    }
    void Pair(bool byName = false)
    {
        ASSERT_TRUE(ListEachOther(byName));
        ASSERT_TRUE(WaitForRole(Master(), "Master", "Synchronized")) << Master().LogTail();
        ASSERT_TRUE(WaitForRole(Slave(), "Slave", "Synchronized")) << Slave().LogTail();
    }
};

TEST_F(SyncPair, TheOlderIsMasterTheSlaveCopiesItAndWritesRunOnceOnTheMaster)
{
    StartBoth();
    ASSERT_EQ(Master().Sql("insert into Users (UserId, Attribute, Value) values (7, 'Shift', 'early')"), 0);
    ASSERT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (8, 'OnlyHere', 'gone')"), 0);
    Pair();
    EXPECT_EQ(Master().Property("SyncPeers"), Slave().Address());
    EXPECT_EQ(Slave().Property("SyncPeers"), Master().Address());
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
    EXPECT_EQ(Slave().Value("select count(*) from Users where UserId = 8"), "0");

    // A write on the slave runs on the master once and comes back.
    ASSERT_EQ(Slave().Sql("update Users set Value = Value || '+' where UserId = 7"), 0);
    EXPECT_EQ(Master().Value("select Value from Users where UserId = 7"), "early+");
    EXPECT_TRUE(WaitFor([&] { return Slave().Value("select Value from Users where UserId = 7") == "early+"; }, 10s));

    // A write the master refuses gives the slave's console the master's code and error text, and
    // the error stays that console's own.
    auto other = Slave().Connect("root");
    ASSERT_TRUE(other);
    EXPECT_EQ(Slave().Sql("insert into Users (UserId, Attribute, Value) values (7, 'Shift', 'again')"), 19);
    std::string text;
    ASSERT_EQ(Slave().Console().GetLastErrorMsg(text), S_OK);
    EXPECT_NE(text.find("UNIQUE constraint failed"), std::string::npos) << text;
    ASSERT_EQ(other->GetLastErrorMsg(text), S_OK);
    EXPECT_EQ(text, "");

    // A write on the master reaches a console of the slave as a change event.
    auto console = Slave().Connect("nobody");
    ASSERT_TRUE(console);
    auto sink = std::make_shared<ConsoleSink>();
    int32_t cookie = 0;
    ASSERT_EQ(console->Advise(sink, cookie), S_OK);
    ASSERT_EQ(Master().Sql("update Users set Value = 'late' where UserId = 7"), 0);
    // The slave's consoles may first be told to refresh everything after the copy.
    const auto changed = [&] {
        for (const std::string& event : sink->Events())
            if (event.find("Users") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(WaitFor(changed, 10s));
    EXPECT_EQ(Slave().Value("select Value from Users where UserId = 7"), "late");
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
}

TEST_F(SyncPair, PartnersListedOnlyByNameAreAcceptedWhenTheServersUseNames)
{
    StartBoth();
    Pair(true);
    EXPECT_EQ(Dump(Slave()), Dump(Master()));
    EXPECT_EQ(Master().Property("SyncPeers"), Slave().Address());
}

// The first copy brings the installed files level: the newer firmware wins either way, modules
// the slave lacks and every report come from the master, a module only the slave has stays.
TEST_F(SyncPair, TheFirstCopyBringsTheInstalledFilesLevel)
{
    struct Case
    {
        const char* name;
        const char* masterFirmware;
        const char* slaveFirmware;
    };
    for (const Case& c : {Case{"master newer", "V1.0.2", "V1.0.1"}, Case{"slave newer", "V1.0.1", "V1.0.2"}}) {
        SCOPED_TRACE(c.name);
        if (Master().Process().Running()) {
            // A fresh pair for the second case.
            TearDown();
            nodes.clear();
            MakeNodes(2);
        }
        const std::string masterFolder = Master().File(""), slaveFolder = Slave().File("");
        WriteFirmware(masterFolder, c.masterFirmware);
        WriteFirmware(slaveFolder, c.slaveFirmware);
        WriteModule(masterFolder, "alpha", "1.0");
        WriteModule(slaveFolder, "beta", "2.0");
        WriteReport(masterFolder, "Audit");
        StartBoth();
        ASSERT_EQ(Slave().Value("select count(*) from Modules where ModId = 'alpha'"), "0");
        Pair();

        const std::string newer = ReadBytes(std::string(c.masterFirmware) > c.slaveFirmware ? masterFolder + "firmware.vyx"
                                                                                            : slaveFolder + "firmware.vyx");
        for (CBrevaneNode* node : {&Master(), &Slave()}) {
            SCOPED_TRACE(node->Address());
            EXPECT_TRUE(WaitFor([&] { return node->Property("FirmwareVersion") == "V1.0.2"; }, 20s))
                << node->Property("FirmwareVersion");
            EXPECT_EQ(ReadBytes(node->File("firmware.vyx")), newer);
        }
        EXPECT_EQ(ReadBytes(slaveFolder + "alpha.mod"), ReadBytes(masterFolder + "alpha.mod"));
        EXPECT_EQ(Slave().Rows("select ModId, Version from Modules order by ModId"),
                  (std::vector<std::string>{"alpha|1.0", "beta|2.0"}));
        EXPECT_FALSE(std::filesystem::exists(masterFolder + "beta.mod"));
        for (const char* file : {"ReportTemplates/AuditTemplate.html", "ReportTemplates/Audit.sql"})
            EXPECT_EQ(ReadBytes(slaveFolder + file), ReadBytes(masterFolder + file)) << file;
        EXPECT_EQ(Slave().Rows("select Template from Reports"), std::vector<std::string>{"AuditTemplate.html"});
        EXPECT_EQ(Slave().Rows("select File from ReportQuery"), std::vector<std::string>{"Audit.sql"});
    }
}

}  // namespace

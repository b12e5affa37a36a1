#include "SampleTermcap.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

class BrevaneProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.WriteSettings("LogOutput=2\n");
        ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    }
    std::string Db() const { return dir.File("Corviskline.db"); }
    std::vector<std::string> ServiceArgs() const { return {"-Service", "--config", server.Settings()}; }
    void StartService()
    {
        server.Start(ServiceArgs());
        ASSERT_TRUE(server.WaitForNotify("READY=1")) << server.Output();
    }
    // Stops the running server by the signal and expects a clean end within the stop wait's limit.
    void StopWith(int signal)
    {
        const auto asked = CServerProcess::Clock::now();
        server.Signal(signal);
        EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
        EXPECT_LT(CServerProcess::Clock::now() - asked, 15s);
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    CScratchDir dir;
    CServerProcess server{dir};
};

TEST_F(BrevaneProcess, StartsOnAnEmptyFolderWithItsDefaultsAndStopsCleanly)
{
    StartService();
    StopWith(SIGTERM);
    EXPECT_NE(server.LogText().find("Brevane service stopped"), std::string::npos);

    for (const char* file : {"Corviskline.db", "CKHistory.db", "Corviskline.db.bak"})
        EXPECT_EQ(QueryScalar(dir.File(file), "pragma integrity_check"), "ok") << file;
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "6");
    EXPECT_EQ(QueryScalar(Db(), "select Permissions from BrevanePermissions where GroupName = 'Administrators'"),
              "2147483647");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from AccessGroups where SystemGroup = 1 and "
                                "Name in ('Unrestricted', 'All Users')"),
              "2");
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'ShadowPort'"), "5900");
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'EncryptSync'"), "YES");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevaneConfig"), "1");

    // A second start keeps what was edited and leaves the rights alone.
    {
        CSqlConn conn(Db());
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        ASSERT_EQ(conn.ExecuteBatch({"update SystemConfig set Value = '5901' where Property = 'ShadowPort'",
                                     "delete from BrevanePermissions where GroupName = 'Corviskline Users'"}),
                  SQLITE_OK);
    }
    StartService();
    StopWith(SIGTERM);
    EXPECT_EQ(QueryScalar(Db(), "select Value from SystemConfig where Property = 'ShadowPort'"), "5901");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from BrevanePermissions"), "5");
    EXPECT_EQ(QueryScalar(Db(), "select count(*) from SystemConfig where Property = 'ShadowPort'"), "1");
}

TEST_F(BrevaneProcess, ARepeatedStopRequestStopsOnce)
{
    StartService();
    server.Signal(SIGTERM);
    EXPECT_TRUE(server.WaitForNotify("STOPPING=1", 10s));
    StopWith(SIGTERM);
    EXPECT_EQ(Count(server.LogText(), "Stopping Terminal Server threads"), 1u);
    EXPECT_EQ(QueryScalar(dir.File("Corviskline.db.bak"), "pragma integrity_check"), "ok");
}

TEST_F(BrevaneProcess, InTheForegroundSigintStopsAndTheEventLogGoesToStandardOutput)
{
    server.Start({"--config", server.Settings()});
    const auto end = CServerProcess::Clock::now() + 60s;
    // The last thread the start-up starts.
    const std::string started = "Starting vmware threads";
    while (server.LogText().find(started) == std::string::npos && CServerProcess::Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(server.LogText().find(started), std::string::npos) << server.Output();
    EXPECT_FALSE(server.NextNotify(0ms).has_value()) << "no notify without -Service";
    StopWith(SIGINT);
    EXPECT_NE(server.Output().find("Brevane Started"), std::string::npos);
    EXPECT_NE(server.Output().find("Brevane stopped"), std::string::npos);
}

TEST_F(BrevaneProcess, LogOutputEditedWhileRunningTakesEffect)
{
    server.WriteSettings("LogOutput=0\n");
    StartService();
    server.WriteSettings("LogOutput=2\n");
    // The watch re-reads on the event-manager thread; give it a moment before the stop.
    std::this_thread::sleep_for(500ms);
    StopWith(SIGTERM);
    const std::string log = server.LogText();
    EXPECT_EQ(log.find("Starting TFTP thread"), std::string::npos);
    EXPECT_NE(log.find("Stopping Terminal Server threads"), std::string::npos);
}

TEST_F(BrevaneProcess, RefusedStartsExitNonZeroAndStartNothing)
{
    const std::string failed = "Failed to load configuration database";
    const std::string initialize = "Failed to initialize Brevane";

    std::filesystem::remove(dir.File("termcap.db"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    std::string output = server.Output();
    EXPECT_NE(output.find("Terminal Capabilities Database not Found or corrupt (Looked for " + dir.File("termcap.db") + ")"),
              std::string::npos)
        << output;
    // The file installer's own entry reaches the server's event log too.
    EXPECT_NE(output.find("Error opening termcap.db Terminal Capabilities Database"), std::string::npos);
    EXPECT_NE(output.find(failed), std::string::npos);
    EXPECT_NE(output.find(initialize), std::string::npos);
    EXPECT_EQ(server.LogText().find("Starting TFTP thread"), std::string::npos);

    // A damaged capability file refuses the start and leaves the database as it was.
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    StartService();
    StopWith(SIGTERM);
    std::string termcap = CServerProcess::ReadText(dir.File("termcap.db"));
    termcap[termcap.size() / 2] ^= 0x20;
    std::ofstream(dir.File("termcap.db"), std::ios::binary) << termcap;
    const std::string stored = CServerProcess::ReadText(Db());
    std::filesystem::remove(dir.File("stdout.txt"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    output = server.Output();
    EXPECT_NE(output.find("Terminal Capabilities Database not Found or corrupt"), std::string::npos) << output;
    EXPECT_NE(output.find(initialize), std::string::npos);
    EXPECT_EQ(CServerProcess::ReadText(Db()), stored);
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));

    // A database of a newer version is left exactly as it is.
    std::filesystem::remove(Db());
    {
        CSqlConn conn(Db());
        ASSERT_EQ(conn.Open(), SQLITE_OK);
        ASSERT_EQ(conn.ExecuteBatch({"create table Version (Version integer)", "insert into Version values (10)",
                                     "create table Later (id integer)"}),
                  SQLITE_OK);
    }
    const std::string before = CServerProcess::ReadText(Db());
    std::filesystem::remove(dir.File("stdout.txt"));
    EXPECT_NE(server.RunToEnd({"--config", server.Settings()}), 0);
    output = server.Output();
    EXPECT_NE(output.find("newer version"), std::string::npos) << output;
    EXPECT_NE(output.find(failed), std::string::npos);
    EXPECT_NE(output.find(initialize), std::string::npos);
    EXPECT_EQ(CServerProcess::ReadText(Db()), before);

    EXPECT_EQ(server.RunToEnd({"-Service", "--config"}), 2);
}

TEST_F(BrevaneProcess, RegistrationWritesTheUnitAndKeepsTheSettingsFile)
{
    const std::string units = dir.File("units");
    std::filesystem::create_directory(units);
    const std::string settings = dir.File("etc/brevane.conf");
    ASSERT_EQ(server.RunToEnd({"-RegServer", "--config", settings, "--unit-dir", units}), 0) << server.Output();
    const std::string unit = CServerProcess::ReadText(units + "/brevane.service");
    for (const std::string& line : {std::string("Type=notify"), "ExecStart=\"" BREVANE_EXE "\" -Service --config \"" + settings + "\"",
                                    "WorkingDirectory=" + dir.File(""), std::string("User=brevane"),
                                    std::string("SupplementaryGroups=shadow"), std::string("TimeoutStopSec=60")})
        EXPECT_NE(unit.find(line + "\n"), std::string::npos) << line << "\n" << unit;
    std::string written = CServerProcess::ReadText(settings);
    EXPECT_NE(written.find("Install Directory=" + dir.File("") + "\n"), std::string::npos) << written;
    EXPECT_NE(written.find("Brevane Build Number=4102\n"), std::string::npos);

    // An edited settings file survives RegServer; Register keeps an edited unit; UnregServer
    // removes only the unit.
    std::ofstream(settings, std::ios::app) << "LogOutput=2\n";
    written = CServerProcess::ReadText(settings);
    ASSERT_EQ(server.RunToEnd({"/regserver", "--config", settings, "--unit-dir", units}), 0);
    EXPECT_EQ(CServerProcess::ReadText(settings), written);
    std::ofstream(units + "/brevane.service", std::ios::app) << "# local edit\n";
    const std::string edited = CServerProcess::ReadText(units + "/brevane.service");
    ASSERT_EQ(server.RunToEnd({"-Register", "--config", settings, "--unit-dir", units}), 0);
    EXPECT_EQ(CServerProcess::ReadText(units + "/brevane.service"), edited);
    ASSERT_EQ(server.RunToEnd({"-UNREGSERVER", "--config", settings, "--unit-dir", units}), 0);
    EXPECT_FALSE(std::filesystem::exists(units + "/brevane.service"));
    EXPECT_EQ(CServerProcess::ReadText(settings), written);
}

}  // namespace

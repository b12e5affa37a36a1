#include "ConsoleSink.h"
#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The real executable in the foreground, as `make run` starts it, with the settings given.
class BrevaneConsolePort : public ::testing::Test
{
protected:
    void StartServer(const std::string& settings = "")
    {
        WriteTestPamService(pam);
        server.WriteSettings("PamConfigDir=" + pam.File("") + "\n" + settings);
        ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
        server.Start({"--config", server.Settings()});
    }

    std::unique_ptr<CBrevaneClient> Connect(int port)
    {
        CBrevaneClientOptions options;
        options.knownServersFile = dir.File("known-servers");
        options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
        auto client = std::make_unique<CBrevaneClient>(options);
        EXPECT_EQ(client->Connect("127.0.0.1:" + std::to_string(port)), S_OK) << client->GetLastErrorText();
        return client;
    }

    // Until the server manager has started, the object answers "not ready".
    HRESULT WaitUntilServing(CBrevaneClient& client, int32_t& version)
    {
        HRESULT hr = BREVANE_E_NOTREADY;
        while (hr == BREVANE_E_NOTREADY && CServerProcess::Clock::now() < end) {
            hr = client.Version(version);
            if (hr == BREVANE_E_NOTREADY) std::this_thread::sleep_for(20ms);
        }
        return hr;
    }

    CScratchDir dir;
    CScratchDir pam;
    CServerProcess server{dir};
    const CServerProcess::Clock::time_point end = CServerProcess::Clock::now() + TestTime(60s);
};

TEST_F(BrevaneConsolePort, TheClientLogsOnToTheRunningServerAndGetsItsVersion)
{
    StartServer();
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto client = Connect(port);
    ASSERT_EQ(client->Logon("nobody", kNobodyPassword), S_OK) << client->GetLastErrorText() << server.Output();
    int32_t version = 0;
    EXPECT_EQ(WaitUntilServing(*client, version), S_OK);
    EXPECT_EQ(version, 13);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
    EXPECT_EQ(client->Version(version), BREVANE_E_CONNECTIONLOST);
    EXPECT_TRUE(std::filesystem::exists(dir.File("brevane-rpc.key")));
}

TEST_F(BrevaneConsolePort, QueriesProceduresAndTransfersWorkEndToEnd)
{
    StartServer("EnableSecurityGroups=0\n");
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto client = Connect(port);
    ASSERT_EQ(client->Logon("root", kRootPassword), S_OK) << client->GetLastErrorText();
    int32_t version = 0;
    ASSERT_EQ(WaitUntilServing(*client, version), S_OK);

    std::string results;
    int32_t retcode = -1;
    EXPECT_EQ(client->SqlQuery("SELECT count(DISTINCT Model) FROM TerminalCapabilities WHERE Model = 'RK-40-100'", 0, 0, results,
                               retcode),
              S_OK);
    EXPECT_EQ(retcode, 0);
    CDataTable table;
    ASSERT_EQ(table.FromBuffer(results), 0);
    EXPECT_EQ(table.GetStringAt(0, 0), "1");

    std::string result;
    EXPECT_EQ(client->execute("TerminalDefaults", "", result), S_OK);
    ASSERT_EQ(table.FromBuffer(result), 0);
    EXPECT_GT(table.GetRowCount(), 10);

    const std::string content(30000, 'u');
    std::string name = "upload.bin";
    uint32_t lastblock = 0;
    int32_t id = -1;
    ASSERT_EQ(client->upload_init(name, uint32_t(content.size()), lastblock, id), S_OK);
    ASSERT_GE(id, 0);
    uint8_t status = 9;
    EXPECT_EQ(client->upload(id, 1, content.substr(0, 20000), status), S_OK);
    EXPECT_EQ(client->upload(id, 2, content.substr(20000), status), S_OK);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(CServerProcess::ReadText(dir.File("tmp/upload.bin")), content);

    name = "termcap.db";
    uint32_t size = 0;
    ASSERT_EQ(client->download_init(name, size, lastblock, id), S_OK);
    ASSERT_GE(id, 0);
    std::string downloaded;
    status = 0;
    for (uint32_t block = 1; status == 0; ++block) {
        std::string data;
        ASSERT_EQ(client->download(id, block, data, status), S_OK);
        downloaded += data;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(downloaded, CServerProcess::ReadText(dir.File("termcap.db")));

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
}

TEST_F(BrevaneConsolePort, ChangesWrittenThroughTheConsolePortReachTheConsolesThatAskedForThem)
{
    StartServer("EnableSecurityGroups=0\n");
    const int port = server.ConsolePort(end);
    ASSERT_GT(port, 0) << server.Output();
    auto writer = Connect(port);
    ASSERT_EQ(writer->Logon("root", kRootPassword), S_OK);
    int32_t version = 0;
    ASSERT_EQ(WaitUntilServing(*writer, version), S_OK);

    auto commandsConsole = Connect(port);
    auto plainConsole = Connect(port);
    ASSERT_EQ(commandsConsole->Logon("nobody", kNobodyPassword), S_OK);
    ASSERT_EQ(plainConsole->Logon("nobody", kNobodyPassword), S_OK);
    auto commands = std::make_shared<ConsoleSink>();
    auto plain = std::make_shared<ConsoleSink>();
    int32_t commandsCookie = 0, plainCookie = 0;
    ASSERT_EQ(commandsConsole->Advise(commands, commandsCookie), S_OK);
    ASSERT_EQ(plainConsole->Advise(plain, plainCookie), S_OK);
    EXPECT_EQ(commandsConsole->RegisterForCallbacks("TerminalCommands", commandsCookie), S_OK);
    EXPECT_EQ(plainConsole->RegisterForCallbacks("TerminalCommands", commandsCookie), E_INVALIDARG);

    std::string results;
    int32_t retcode = -1;
    ASSERT_EQ(writer->SqlQuery("insert into TerminalCommands (TermId, CmdFunction) values (1, 'Reboot')", 0, 0,
                               results, retcode),
              S_OK);
    EXPECT_EQ(commands->WaitFor(1), std::vector<std::string>{"TerminalCommands"});

    // An unknown badge: the server deletes the row at once, and consoles still see the insert.
    ASSERT_EQ(writer->SqlQuery("insert into UnknownUsers (CardId) values ('4711')", 0, 0, results, retcode), S_OK);
    const auto seen = plain->WaitFor(1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].substr(0, 12), "UnknownUsers");
    CDataTable rows;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(writer->SqlQuery("select count(*) from UnknownUsers", 0, 0, results, retcode), S_OK);
        rows.Clear();
        ASSERT_EQ(rows.FromBuffer(results), 0);
        if (rows.GetStringAt(0, 0) == "0") break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(rows.GetStringAt(0, 0), "0");

    // A tree refresh reaches every console within about a second.
    ASSERT_EQ(writer->RefreshTree(), S_OK);
    const auto refreshed = [&] {
        const auto events = plain->Events();
        return std::find(events.begin(), events.end(), "RefreshTree") != events.end();
    };
    const auto end = CServerProcess::Clock::now() + WaitBound(3s);
    while (!refreshed() && CServerProcess::Clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(refreshed());

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
}

}  // namespace

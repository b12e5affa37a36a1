#include "SampleTermcap.h"
#include "ServerProcess.h"
#include "testing/RpcTestServer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The real executable in the foreground, as `make run` starts it, reached through the client library.
TEST(BrevaneConsolePort, TheClientLogsOnToTheRunningServerAndGetsItsVersion)
{
    CScratchDir dir;
    CScratchDir pam;
    WriteTestPamService(pam);
    CServerProcess server(dir);
    server.WriteSettings("PamConfigDir=" + pam.File("") + "\n");
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    server.Start({"--config", server.Settings()});

    const std::string listening = "Console RPC listening on 127.0.0.1 port ";
    const auto end = CServerProcess::Clock::now() + 60s;
    while (server.Output().find(listening) == std::string::npos && CServerProcess::Clock::now() < end)
        std::this_thread::sleep_for(20ms);
    const std::string output = server.Output();
    const size_t at = output.find(listening);
    ASSERT_NE(at, std::string::npos) << output;
    const int port = std::stoi(output.substr(at + listening.size()));

    CBrevaneClientOptions options;
    options.knownServersFile = dir.File("known-servers");
    options.acceptNewCertificate = [](const std::string&, const std::string&) { return true; };
    CBrevaneClient client(options);
    ASSERT_EQ(client.Connect("127.0.0.1:" + std::to_string(port)), S_OK) << client.GetLastErrorText();
    ASSERT_EQ(client.Logon("nobody", kNobodyPassword), S_OK) << client.GetLastErrorText() << server.Output();
    // Until the server manager has started, the object answers "not ready".
    int32_t version = 0;
    HRESULT hr = BREVANE_E_NOTREADY;
    while (hr == BREVANE_E_NOTREADY && CServerProcess::Clock::now() < end) {
        hr = client.Version(version);
        if (hr == BREVANE_E_NOTREADY) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(version, 13);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
    EXPECT_EQ(client.Version(version), BREVANE_E_CONNECTIONLOST);
    EXPECT_TRUE(std::filesystem::exists(dir.File("brevane-rpc.key")));
}

}  // namespace

// Every terminal-services call through the real helper to impacket's SMB and RPC servers standing in
// for a terminal server (tshelper/tests/winstation_stand_in.py, answers built from the published
// layouts), read back by the terminal-services layer. impacket's RPC server does not authenticate,
// so only the anonymous share log-on is tried here. Runs in the private network namespace of
// run-in-netns.sh, where the stand-in owns port 445 on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "HelperBackend.h"
#include "LoopbackServer.h"
#include "TSAPI.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"

namespace
{
class WinStationStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!getenv("BREVANE_PRIVATE_NETNS")) GTEST_SKIP() << "needs the private network namespace of run-in-netns.sh";
        ASSERT_TRUE(StartWinStationStandIn(standIn, scratch.File("calls.log")));
    }

    // The calls the stand-in saw: opnum to how often, and whether each carried the opened handle.
    std::map<int, int> Calls(bool& handlesRight)
    {
        std::map<int, int> calls;
        handlesRight = true;
        std::ifstream log(scratch.File("calls.log"));
        for (std::string line; std::getline(log, line);)
        {
            const nlohmann::json call = nlohmann::json::parse(line);
            ++calls[call["op"].get<int>()];
            handlesRight = handlesRight && call["handle"].get<bool>();
        }
        return calls;
    }

    CScratchDir scratch;
    CLoopbackServer standIn;
};

const WTS_SESSION_INFORMATION* Session(const WTSSessionList& sessions, uint32_t id)
{
    for (const auto& session : sessions)
        if (session->sessionId == id) return session.get();
    return nullptr;
}

TEST_F(WinStationStandIn, EveryCallReachesTheServerAndReadsRight)
{
    CTSAPI api(MakeHelperBackend(TSHELPER, 30000), "127.0.0.1", "", "");
    ASSERT_TRUE(api.OpenServer()) << api.GetLastError();

    WTSSessionList sessions;
    ASSERT_TRUE(api.EnumerateSessions(sessions, false)) << api.GetLastError();
    ASSERT_EQ(sessions.size(), 3u);
    const WTS_SESSION_INFORMATION* line7 = Session(sessions, 2);
    ASSERT_NE(line7, nullptr);
    EXPECT_EQ(line7->serverName, "127.0.0.1");
    EXPECT_EQ(line7->stationName, "RDP-Tcp#0");
    EXPECT_EQ(line7->state, 0);
    EXPECT_EQ(line7->clientName, "LINE7");
    EXPECT_EQ(line7->clientAddress, "10.1.2.3");
    EXPECT_EQ(line7->userName, "alice");
    EXPECT_EQ(line7->domain, "PLANT");
    EXPECT_EQ(line7->initialProgram, "C:\\apps\\line.exe");
    EXPECT_EQ(line7->clientDirectory, "C:\\tsclient");
    EXPECT_EQ(line7->clientBuildNumber, 9600u);
    EXPECT_EQ(line7->clientHardwareId, 77u);
    EXPECT_EQ(line7->clientProductId, 1u);
    EXPECT_EQ(line7->clientProtocolType, 2u);
    const WTS_SESSION_INFORMATION* line8 = Session(sessions, 3);
    ASSERT_NE(line8, nullptr);
    EXPECT_EQ(line8->state, 4);
    EXPECT_EQ(line8->clientAddress, "");
    EXPECT_EQ(line8->userName, "bob");
    const WTS_SESSION_INFORMATION* services = Session(sessions, 0);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->stationName, "Services");
    EXPECT_EQ(services->initialProgram, "");

    WTSProcessList processes;
    ASSERT_TRUE(api.EnumerateProcesses(processes));
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[1]->processName, "notepad.exe");
    EXPECT_EQ(processes[1]->processId, 1234u);
    EXPECT_EQ(processes[1]->sessionId, 2u);

    uint32_t response = 0;
    EXPECT_TRUE(api.SendMessage(2, "Brevane", "Shift change at six", 0, 0, false, response));
    EXPECT_EQ(response, 1u);
    EXPECT_TRUE(api.LogoffSession(2, false));
    EXPECT_TRUE(api.DisconnectSession(3, false));
    EXPECT_TRUE(api.TerminateProcess(1234, 0));
    api.CloseServer();

    bool handlesRight = false;
    const std::map<int, int> calls = Calls(handlesRight);
    EXPECT_TRUE(handlesRight);
    // Open, close, two session pages, one query per session and source class, message, disconnect,
    // log-off, terminate, process list.
    const std::map<int, int> expected = {{0, 1}, {1, 1}, {3, 2}, {5, 6}, {7, 1}, {13, 1}, {14, 1}, {37, 1}, {43, 1}};
    EXPECT_EQ(calls, expected);
}
}  // namespace

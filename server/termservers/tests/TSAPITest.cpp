#include <gtest/gtest.h>

#include <algorithm>

#include "SimTermServers.h"
#include "TSAPI.h"

namespace
{
class TSAPITest : public ::testing::Test
{
protected:
    TSAPITest()
    {
        SimServer& server = sim.AddServer("ts1");
        server.accounts["CORP\\admin"] = "pw";
        server.accounts["ts1\\local"] = "lpw";
    }

    std::vector<std::string> CallsOf(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : sim.Calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    CSimTermServers sim;
};

TEST_F(TSAPITest, SplitsLogonData)
{
    struct Case
    {
        std::string domain, user, wantDomain, wantUser;
    };
    const Case cases[] = {
        {"CORP", "admin", "CORP", "admin"},
        {"CORP", "OTHER\\admin", "CORP", "OTHER\\admin"},
        {"", "CORP\\admin", "CORP", "admin"},
        {"", "A\\B\\c", "A", "B\\c"},
        {"", "admin", "ts1", "admin"},
    };
    for (const Case& c : cases)
    {
        CTSAPI api(sim.Backend(), "ts1", c.domain, c.user, "pw");
        EXPECT_EQ(api.GetDomain(), c.wantDomain) << c.user;
        EXPECT_EQ(api.GetUserName(), c.wantUser) << c.user;
    }
}

TEST_F(TSAPITest, ShareConnectionPaths)
{
    struct Case
    {
        const char* name;
        std::string user;
        std::vector<uint32_t> failures;
        uint32_t result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"plain", "CORP\\admin", {}, 0, {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)"}},
        {"own credentials", "", {}, 0, {"WNetAddConnection2A(\\\\ts1\\ipc$,-,-)"}},
        {"plain user gets the server as domain", "local", {}, 0,
         {"WNetAddConnection2A(\\\\ts1\\ipc$,ts1\\local,pw)"}},
        {"1219 retries without credentials", "CORP\\admin", {1219}, 0,
         {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)", "WNetAddConnection2A(\\\\ts1\\ipc$,-,-)"}},
        {"1219 then a failure decides", "CORP\\admin", {1219, 53}, 53,
         {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)", "WNetAddConnection2A(\\\\ts1\\ipc$,-,-)"}},
        {"1722 tries c$", "CORP\\admin", {1722}, 0,
         {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)", "WNetAddConnection2A(\\\\ts1\\c$,CORP\\admin,pw)"}},
        {"1215 tries c$", "CORP\\admin", {1215}, 0,
         {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)", "WNetAddConnection2A(\\\\ts1\\c$,CORP\\admin,pw)"}},
        {"other failures stop", "CORP\\admin", {5}, 5, {"WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)"}},
    };
    for (const Case& c : cases)
    {
        CSimTermServers fresh;
        fresh.AddServer("ts1").accounts = {{"CORP\\admin", "pw"}, {"ts1\\local", "pw"}};
        for (uint32_t code : c.failures) fresh.Fail("WNetAddConnection2A", code);
        CTSAPI api(fresh.Backend(), "ts1", c.user, "pw");
        EXPECT_EQ(api.ConnectShares(), c.result) << c.name;
        std::vector<std::string> calls;
        for (const std::string& call : fresh.Calls())
            if (call.rfind("WNetAdd", 0) == 0) calls.push_back(call);
        EXPECT_EQ(calls, c.calls) << c.name;
        if (c.result != 0 && c.failures.front() != 1215 && c.failures.front() != 1722)
        {
            EXPECT_EQ(api.GetLastError(), c.result) << c.name;
        }
    }
}

TEST_F(TSAPITest, LocalServerOpensWithoutSharesOrClose)
{
    CTSAPI api(sim.Backend());
    ASSERT_TRUE(api.OpenServer());
    EXPECT_TRUE(api.IsOpen());
    api.CloseServer();
    EXPECT_FALSE(api.IsOpen());
    EXPECT_EQ(sim.CountCalls("WNetAddConnection2A"), 0);
    EXPECT_EQ(sim.CountCalls("WTSOpenServerA"), 0);
    EXPECT_EQ(sim.CountCalls("WTSCloseServer"), 0);
}

TEST_F(TSAPITest, RemoteServerOpensAfterSharesAndCloseCancelsBoth)
{
    {
        CTSAPI api(sim.Backend(), "ts1", "CORP\\admin", "pw");
        ASSERT_TRUE(api.OpenServer());
        EXPECT_EQ(api.GetLastError(), 0u);
    }
    const std::vector<std::string> calls = sim.Calls();
    const std::vector<std::string> want = {
        "WNetAddConnection2A(\\\\ts1\\ipc$,CORP\\admin,pw)", "WTSOpenServerA(ts1)", "WTSCloseServer(100)",
        "WNetCancelConnection2A(\\\\ts1\\c$)", "WNetCancelConnection2A(\\\\ts1\\ipc$)"};
    EXPECT_EQ(calls, want);
}

TEST_F(TSAPITest, OpenFailuresRecordTheError)
{
    CTSAPI unknown(sim.Backend(), "nowhere", "", "");
    EXPECT_FALSE(unknown.OpenServer());
    EXPECT_FALSE(unknown.IsOpen());
    EXPECT_EQ(unknown.GetLastError(), kWin32RpcServerUnavailable);

    CSimTermServers missing;
    missing.SetLibraryMissing();
    CTSAPI noLibrary(missing.Backend(), "ts1", "", "");
    EXPECT_FALSE(noLibrary.OpenServer());
    EXPECT_EQ(noLibrary.GetLastError(), kWin32ModuleNotFound);

    CTSAPI unavailable(MakeUnavailableBackend());
    EXPECT_FALSE(unavailable.OpenServer());
    EXPECT_EQ(unavailable.GetLastError(), kWin32ModuleNotFound);
}

TEST_F(TSAPITest, BindingStopsAtTheFirstMissingFunction)
{
    sim.Unprovide(WtsFunction::SendMessage);
    sim.Server("ts1").sessions.push_back({1, "RDP-Tcp#1", 0, {}});
    sim.SetDomainServers("CORP", {"ts1"});
    CTSAPI api(sim.Backend(), "ts1", "", "");
    EXPECT_FALSE(api.BindFunctions());
    ASSERT_TRUE(api.OpenServer());
    WTSSessionList sessions;
    EXPECT_TRUE(api.EnumerateSessions(sessions, true));
    EXPECT_EQ(sessions.size(), 1u);
    uint32_t response = 0;
    EXPECT_FALSE(api.SendMessage(1, "t", "m", 0, 0, false, response));
    WTSServerList servers;
    EXPECT_FALSE(api.EnumerateServers("CORP", servers));
    EXPECT_FALSE(api.TerminateProcess(4, 0));
    EXPECT_TRUE(api.LogoffSession(1, false));
    EXPECT_EQ(sim.CountCalls("WTSSendMessageA") + sim.CountCalls("WTSEnumerateServersA") +
                  sim.CountCalls("WTSTerminateProcess"),
              0);
}

TEST_F(TSAPITest, SessionEnumerationReadsClassesInOrder)
{
    SimSession console{0, "Console", 0, {{5, CSimTermServers::Text("SYSTEM")}, {0, CSimTermServers::Text("x")}}};
    SimSession rdp{7, "RDP-Tcp#3", 4, {}};
    rdp.info[5] = CSimTermServers::Text("anna");
    rdp.info[0] = CSimTermServers::Text("C:\\app.exe");
    rdp.info[16] = CSimTermServers::Number(2, 2);
    rdp.info[10] = CSimTermServers::Text("THIN-07");
    rdp.info[14] = CSimTermServers::Address(2, {0, 0, 10, 1, 2, 3});
    rdp.info[7] = CSimTermServers::Text("CORP");
    rdp.info[9] = CSimTermServers::Number(7601);
    rdp.info[12] = CSimTermServers::Number(3, 2);
    sim.Server("ts1").sessions = {console, rdp};
    CTSAPI api(sim.Backend(), "ts1", "", "");
    ASSERT_TRUE(api.OpenServer());
    sim.ClearCalls();

    WTSSessionList sessions;
    ASSERT_TRUE(api.EnumerateSessions(sessions, false));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]->userName, "SYSTEM");
    EXPECT_EQ(sessions[0]->initialProgram, "");
    const WTS_SESSION_INFORMATION& s = *sessions[1];
    EXPECT_EQ(s.serverName, "ts1");
    EXPECT_EQ(s.sessionId, 7u);
    EXPECT_EQ(s.stationName, "RDP-Tcp#3");
    EXPECT_EQ(s.state, 4);
    EXPECT_EQ(s.userName, "anna");
    EXPECT_EQ(s.initialProgram, "C:\\app.exe");
    EXPECT_EQ(s.clientProtocolType, 2);
    EXPECT_EQ(s.clientName, "THIN-07");
    EXPECT_EQ(s.clientAddress, "10.1.2.3");
    EXPECT_EQ(s.domain, "CORP");
    EXPECT_EQ(s.clientBuildNumber, 7601u);
    EXPECT_EQ(s.clientProductId, 3);
    EXPECT_EQ(sessions[0]->timeStamp, s.timeStamp);
    EXPECT_GT(s.timeStamp, 0);

    std::vector<std::string> classes;
    for (const std::string& call : CallsOf("WTSQuerySessionInformationA(7,"))
        classes.push_back(call.substr(call.find(',') + 1));
    const std::vector<std::string> want = {"5)", "0)", "16)", "10)", "14)", "7)", "3)",
                                           "2)", "1)", "11)", "9)", "13)", "12)"};
    EXPECT_EQ(classes, want);
    EXPECT_EQ(CallsOf("WTSQuerySessionInformationA(0,0)").size(), 0u);
    EXPECT_EQ(api.GetLastError(), 0u);
}

TEST_F(TSAPITest, BriefEnumerationAndFailedQueries)
{
    SimSession session{3, "RDP-Tcp#1", 0, {}};
    session.info[10] = CSimTermServers::Text("THIN-01");
    session.info[16] = CSimTermServers::Number(2, 2);
    sim.Server("ts1").sessions = {session};
    CTSAPI api(sim.Backend(), "ts1", "", "");
    ASSERT_TRUE(api.OpenServer());
    sim.ClearCalls();
    // The third query (class 16) and the fourth (class 10) fail: text emptied, number kept.
    sim.Fail("WTSQuerySessionInformationA", 31, 2);
    sim.Fail("WTSQuerySessionInformationA", 31, 0);
    WTSSessionList sessions;
    ASSERT_TRUE(api.EnumerateSessions(sessions, true));
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->clientName, "");
    EXPECT_EQ(sessions[0]->clientProtocolType, 0);
    EXPECT_EQ(sim.CountCalls("WTSQuerySessionInformationA"), 6);
    EXPECT_EQ(api.GetLastError(), 0u);
}

TEST_F(TSAPITest, ClientAddressForms)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> value;
        std::string want;
    };
    std::vector<uint8_t> shortIPv4 = CSimTermServers::Number(2);
    shortIPv4.insert(shortIPv4.end(), {0, 0, 192, 168, 1});
    std::vector<uint8_t> exactIPv4 = shortIPv4;
    exactIPv4.push_back(9);
    const Case cases[] = {
        {"IPv4", CSimTermServers::Address(2, {0, 0, 192, 168, 1, 20}), "192.168.1.20"},
        {"IPv6", CSimTermServers::Address(23, {0, 0, 0xfe, 0x80, 0, 0, 0, 1}), ""},
        {"cut before the last byte", shortIPv4, ""},
        {"family plus six bytes", exactIPv4, "192.168.1.9"},
        {"empty", {}, ""},
    };
    for (const Case& c : cases)
    {
        SimSession session{2, "s", 0, {{14, c.value}}};
        sim.Server("ts1").sessions = {session};
        CTSAPI api(sim.Backend(), "ts1", "", "");
        ASSERT_TRUE(api.OpenServer());
        WTSSessionList sessions;
        ASSERT_TRUE(api.EnumerateSessions(sessions, true));
        EXPECT_EQ(sessions.at(0)->clientAddress, c.want) << c.name;
    }
}

TEST_F(TSAPITest, EnumerationFailuresKeepTheErrorAndTheList)
{
    CTSAPI closed(sim.Backend(), "ts1", "", "");
    WTSSessionList sessions;
    EXPECT_FALSE(closed.EnumerateSessions(sessions, true));
    EXPECT_EQ(sim.CountCalls("WTSEnumerateSessionsA"), 0);

    CTSAPI api(sim.Backend(), "ts1", "", "");
    ASSERT_TRUE(api.OpenServer());
    sessions.push_back(std::make_unique<WTS_SESSION_INFORMATION>());
    sim.Fail("WTSEnumerateSessionsA", kWin32InvalidHandle);
    EXPECT_FALSE(api.EnumerateSessions(sessions, true));
    EXPECT_EQ(api.GetLastError(), kWin32InvalidHandle);
    EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(TSAPITest, ProcessesAndServers)
{
    sim.Server("ts1").processes = {{1, 400, "winlogon.exe"}, {2, 512, "app.exe"}};
    sim.SetDomainServers("CORP", {"ts1", "ts2"});
    CTSAPI api(sim.Backend(), "ts1", "", "");
    ASSERT_TRUE(api.OpenServer());
    WTSProcessList processes;
    ASSERT_TRUE(api.EnumerateProcesses(processes));
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[1]->processId, 512u);
    EXPECT_EQ(processes[1]->sessionId, 2u);
    EXPECT_EQ(processes[1]->processName, "app.exe");
    EXPECT_EQ(processes[1]->serverName, "ts1");
    EXPECT_EQ(processes[1]->timeStamp, 0);

    WTSServerList servers;
    servers.push_back(std::make_unique<WTS_SERVER_INFORMATION>());
    ASSERT_TRUE(api.EnumerateServers("CORP", servers));
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[2]->serverName, "ts2");

    sim.Fail("WTSEnumerateServersA", kWin32NotSupported);
    EXPECT_FALSE(api.EnumerateServers("CORP", servers));
    EXPECT_EQ(api.GetLastError(), kWin32NotSupported);
}

TEST_F(TSAPITest, CommandsPassTheirArguments)
{
    CTSAPI api(sim.Backend(), "ts1", "", "");
    uint32_t response = 0;
    EXPECT_FALSE(api.LogoffSession(3, false));
    ASSERT_TRUE(api.OpenServer());
    sim.ClearCalls();
    EXPECT_TRUE(api.LogoffSession(3, false));
    EXPECT_TRUE(api.DisconnectSession(4, true));
    EXPECT_TRUE(api.SendMessage(5, "Title", "Bye", 0, 0, false, response));
    EXPECT_TRUE(api.TerminateProcess(512, 0));
    const std::vector<std::string> want = {"WTSLogoffSession(3,0)", "WTSDisconnectSession(4,1)",
                                           "WTSSendMessageA(5,Title,5,Bye,3,0,0,0)", "WTSTerminateProcess(512,0)"};
    EXPECT_EQ(sim.Calls(), want);

    sim.Fail("WTSLogoffSession", 7022);
    EXPECT_FALSE(api.LogoffSession(3, false));
    EXPECT_EQ(api.GetLastError(), 7022u);
    sim.Fail("WTSTerminateProcess", 5);
    EXPECT_FALSE(api.TerminateProcess(1, 0));
    EXPECT_EQ(api.GetLastError(), 7022u);
}
}  // namespace

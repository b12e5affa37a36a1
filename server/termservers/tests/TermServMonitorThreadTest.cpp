#include "MonitorFixture.h"
#include "TerminalServerMonitorMgr.h"

#include <gtest/gtest.h>

namespace
{

const TermServIdentity kAdmin{"ts1", "", "admin", "pw", true};

class MonitorThreadTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        Exec("Insert into TerminalServers (Id, Name, HostName) values (1, 'ts1', '')");
    }

    TermServMonitor& Start(const TermServIdentity& identity = kAdmin)
    {
        manager = std::make_unique<TerminalServerMonitorMgr>(host);
        manager->StartMonitor(1, identity);
        return Monitor();
    }
    TermServMonitor& Monitor() { return dynamic_cast<TermServMonitor&>(*manager->FindMonitorById(1)); }
    bool StatusBecomes(const std::string& status)
    {
        return Eventually([&] { return Status() == status; });
    }
    int Count(const std::string& call) { return sim.CountCalls(call); }

};

TEST_F(MonitorThreadTest, ConnectsCollectsForTheBalancerAndClearsItsRowsAtTheEnd)
{
    Exec("Insert into EvenloadLoad (ServerId, GroupId, Load) values (1, 7, 12)");
    Start();
    ASSERT_TRUE(StatusBecomes("OK"));
    ASSERT_TRUE(Eventually([&] { return Value("Select TotalSessions from TerminalServerSessionStats") == "5"; }));
    EXPECT_EQ(Value("Select FreePhysicalMemory || '/' || TotalPhysicalMemory from TerminalServerOSStats"), "2000/8000");
    const auto events = host->Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0],
              "TerminalServerConnectionEvent: Terminal Server data collection connection established to ts1");
    EXPECT_EQ(events[1], "LogTermServMonitorEvents/Connection/OK/1/ts1/Data collection established");
    // A balanced server's figures also go to the history database.
    EXPECT_TRUE(Eventually([&] {
        return Value(history, "Select count(*) from HistoricalData where Parameter='FreePhysicalMemory' and "
                              "Machine='ts1'") != "0";
    }));

    manager->StopAll();
    ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
    EXPECT_EQ(Status(), "Not Connected");
    EXPECT_EQ(Value("Select printf('%.3f', Load) from EvenloadLoad"), "-1.000");
    EXPECT_EQ(Value("Select count(*) from TerminalServerOSStats"), "0");
    EXPECT_EQ(Value("Select count(*) from TerminalServerSessionStats"), "0");
}

TEST_F(MonitorThreadTest, TheMasterRoleDecidesWhetherTheBalancerCollects)
{
    Start();
    ASSERT_TRUE(Eventually([&] { return Value("Select count(*) from TerminalServerOSStats") == "1"; }));
    host->master = false;
    ASSERT_TRUE(Eventually([&] {
        return Value("Select (Select count(*) from TerminalServerOSStats) + (Select count(*) from "
                     "TerminalServerSessionStats)") == "0";
    }));
    EXPECT_EQ(Status(), "OK");
    host->master = true;
    EXPECT_TRUE(Eventually([&] { return Value("Select count(*) from TerminalServerOSStats") == "1"; }));
}

TEST_F(MonitorThreadTest, EveryLogOnFailureHasItsStatus)
{
    const struct
    {
        const char* call;
        uint32_t code;
        const char* password;
        const char* status;
    } cases[] = {
        {"WTSOpenServerA", 5, "pw", "User specified (ts1\\admin) does not have permissions to connect (CTSAPI connection failed)"},
        {"WTSOpenServerA", 67, "pw", "Remote resource not acceptable to server network resource provider"},
        {"WTSOpenServerA", 86, "pw", "The specified password is invalid"},
        {"WTSOpenServerA", 1326, "pw", "Bad Username or Password"},
        {"WTSOpenServerA", 59, "pw", "WTSAPI32.dll connection failed 59"},
        {"", 0, "wrong", "User specified (ts1\\admin) does not have permission to connect (WMI connection failed)"},
        {"ConnectServer", 0x80041001, "pw", "WMI Connection Failed 0x80041001"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        sim.ClearCalls();
        if (*c.call) sim.Fail(c.call, c.code);
        Start({"ts1", "", "admin", c.password, false});
        EXPECT_TRUE(StatusBecomes(c.status));
        EXPECT_EQ(host->Events().back(), "LogTermServMonitorEvents/Connection/Failed/1/ts1/Data collection failed");
        manager->StopAll();
        ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
        host->ClearEvents();
    }
}

TEST_F(MonitorThreadTest, WmiIsTriedAgainAfterWtsConnects)
{
    const struct
    {
        uint32_t code;
        const char* firstStatus;
    } cases[] = {
        // The RPC server is unavailable: retried at the second pass after WTS connected.
        {0x800706BA, "The RPC Server is unavailable 800706ba"},
        // Credentials refused for a local connection: retried as the service's own account.
        {0x80041064, "Not Connected"},
    };
    for (const auto& c : cases)
    {
        sim.ClearCalls();
        sim.Fail("ConnectServer", c.code);
        Start();
        ASSERT_TRUE(StatusBecomes("OK")) << c.code;
        const auto calls = sim.Calls();
        std::vector<std::string> connects;
        for (const auto& call : calls)
            if (call.rfind("ConnectServer(", 0) == 0) connects.push_back(call);
        ASSERT_EQ(connects.size(), 2u) << c.code;
        if (c.code == 0x80041064)
        {
            EXPECT_EQ(connects[1], "ConnectServer(\\\\ts1\\root\\cimv2,-,-)");
        }
        manager->StopAll();
        ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
    }
}

TEST_F(MonitorThreadTest, WithoutUserNameNothingIsTried)
{
    Start({"ts1", "", "", "", false});
    ASSERT_TRUE(StatusBecomes("No login information supplied"));
    EXPECT_EQ(Count("WTSOpenServerA"), 0);
    EXPECT_EQ(Count("ConnectServer"), 0);
    EXPECT_TRUE(host->Events().empty());
}

TEST_F(MonitorThreadTest, AStopWhileStartingWritesNothing)
{
    host->starting = true;
    Start();
    host->stopping = true;
    ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
    EXPECT_EQ(Value("Select count(*) from EvenloadStatus"), "0");
    EXPECT_TRUE(sim.Calls().empty());
    host->stopping = false;
}

TEST_F(MonitorThreadTest, SettingsGiveIntervalsAndAMovedHostRestarts)
{
    Exec("Update TerminalServers set SessionUpdate=0, ServerUpdate=-5, ProcessUpdate=6 where Id=1");
    TermServMonitor& monitor = Start();
    ASSERT_TRUE(StatusBecomes("OK"));
    const std::array<int, kDataTableCount> expected{8, 4, 6, 4, 4};
    for (int table = 0; table < kDataTableCount; ++table) EXPECT_EQ(monitor.Interval(table), expected[table]) << table;

    Exec("Update TerminalServers set HostName='ts1.corp' where Id=1");
    monitor.SetRereadSettings(true);
    EXPECT_TRUE(Eventually([&] {
        manager->CheckMonitors();
        return Count("WTSOpenServerA(ts1.corp)") > 0;
    }));
}

TEST_F(MonitorThreadTest, CommandsRunInOrderInAPassAndListedSessionsTakeMessages)
{
    Exec("Insert into TerminalServerSessions (ServerId, SessionId, ClientName) values (1, 4, 'term''7'), "
         "(1, 5, 'other'), (2, 6, 'term''7')");
    sim.Server("ts1").sessions = {{4, "RDP-Tcp#1", 0, {}}, {5, "RDP-Tcp#2", 0, {}}};
    host->starting = true;
    Start();
    // Queued before the connection: they wait for it.
    EXPECT_TRUE(manager->SendCommandById(1, kMonitorTerminateProcess, 77, ""));
    EXPECT_TRUE(manager->SendCommandByName("TS1", kMonitorTerminateProcess, 78, ""));
    EXPECT_TRUE(manager->SendCommandById(1, kMonitorTerminateProcess, 0, ""));
    EXPECT_TRUE(manager->SendCommandToAll("", kMonitorSendMessage, "all"));
    EXPECT_TRUE(manager->SendCommandToAll("term'7", kMonitorSendMessage, "one"));
    EXPECT_FALSE(manager->SendCommandById(2, kMonitorLogOff, 1, ""));
    host->starting = false;
    ASSERT_TRUE(Eventually([&] { return Count("WTSSendMessageA") == 3; }));
    std::vector<std::string> actions;
    for (const auto& call : sim.Calls())
        if (call.rfind("WTSTerminateProcess", 0) == 0 || call.rfind("WTSSendMessageA", 0) == 0)
            actions.push_back(call.substr(0, call.find(",Message from Corviskline,") == std::string::npos
                                                 ? call.size()
                                                 : call.find(',') + 1) +
                              (call.find(",all,") != std::string::npos ? "all" : call.find(",one,") != std::string::npos ? "one" : ""));
    EXPECT_EQ(actions, (std::vector<std::string>{"WTSTerminateProcess(77,0)", "WTSTerminateProcess(78,0)",
                                                 "WTSSendMessageA(4,all", "WTSSendMessageA(5,all",
                                                 "WTSSendMessageA(4,one"}));
}

}  // namespace

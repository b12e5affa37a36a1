// A load-balanced terminal-server monitor against the stand-in terminal server: its session list
// comes through the real helper from impacket's SMB and RPC servers; its WMI figures (impacket has
// no WMI server) from objects encoded as Windows sends them, decoded by impacket and held by the
// simulator. The share log-on goes to the simulator too, so the helper reaches the pipe on the
// anonymous binding, the one impacket's RPC server serves. Runs in the private network namespace
// of run-in-netns.sh.
#include <gtest/gtest.h>

#include "HelperBackend.h"
#include "ImpacketWmiReplies.h"
#include "LoopbackServer.h"
#include "MonitorFixture.h"
#include "TermServMonitor.h"
#include "TerminalServerMonitorMgr.h"
#include "testing/BuildPath.h"

namespace
{
class MonitorStandIn : public MonitorFixture
{
protected:
    void SetUp() override
    {
        if (!getenv("BREVANE_PRIVATE_NETNS")) GTEST_SKIP() << "needs the private network namespace of run-in-netns.sh";
        MonitorFixture::SetUp();
        ASSERT_TRUE(StartWinStationStandIn(standIn, folder.File("calls.log")));
        const nlohmann::json replies = ImpacketWmiReplies();
        ASSERT_TRUE(replies.is_object());
        SimServer& server = sim.AddServer("127.0.0.1");
        server.accounts["127.0.0.1\\admin"] = "pw";
        for (const char* name : {"Win32_OperatingSystem", "Win32_Process", "Win32_Processor"})
            LoadWmiReplies(server, name, replies[name]);
        LoadWmiReplies(server, "Win32_PerfRawData_PerfOS_Processor", replies["Perf1"]);
        SetTermServBackendFactory([this] {
            TermServBackend helper = MakeHelperBackend(TSHELPER, 30000);
            TermServBackend backend = sim.Backend();
            backend.wts = helper.wts;
            backend.abort = helper.abort;
            return backend;
        });
        Exec("Insert into TerminalServers (Id, Name, HostName) values (1, 'ts1', '127.0.0.1')");
        Exec("Insert into TerminalServerGroups (id, Name, LoadBalanced) values (7, 'g', 1)");
        Exec("Insert into EvenloadLoad (ServerId, GroupId) values (1, 7)");
    }

    void TearDown() override
    {
        if (!IsSkipped()) MonitorFixture::TearDown();
    }

    CLoopbackServer standIn;
};

TEST_F(MonitorStandIn, CollectsTheSessionsAndScoresTheServerWithItsFigures)
{
    manager = std::make_unique<TerminalServerMonitorMgr>(host);
    manager->StartMonitor(1, {"ts1", "", "admin", "pw", true});
    manager->FindMonitorById(1)->AddClientCollector(DataTableName(kSessionsTable), 5);
    ASSERT_TRUE(Eventually([&] { return Status() == "OK"; })) << Status();
    ASSERT_TRUE(Eventually([&] {
        return Value("Select group_concat(SessionId || ':' || UserName || ':' || ClientAddress, ',') from "
                     "(Select * from TerminalServerSessions order by SessionId)") == "0::0.0.0.0,2:alice:10.1.2.3,3:bob:";
    })) << Value("Select group_concat(SessionId || ':' || ifnull(UserName, 'null') || ':' || ifnull(ClientAddress, 'null'), ',') from TerminalServerSessions");
    ASSERT_TRUE(Eventually([&] { return Value("Select TotalSessions from TerminalServerSessionStats") == "3"; }));
    EXPECT_EQ(Value("Select FreePhysicalMemory || '/' || TotalPhysicalMemory from TerminalServerOSStats"),
              "5000000000/68719476736");
    ASSERT_TRUE(Eventually([&] { return Value("Select Timestamp is not null from EvenloadLoad") == "1"; }));
    const std::string load = Value("Select printf('%.3f', Load) from EvenloadLoad");
    EXPECT_NE(load, "-1.000");
    EXPECT_GE(std::stod(load), 0.0);
}
}  // namespace

#include "MonitorFixture.h"
#include "TerminalServerMonitorMgr.h"

#include <gtest/gtest.h>

namespace
{

class MonitorManagerThreadTest : public MonitorFixture
{
protected:
    void SetUp() override
    {
        MonitorFixture::SetUp();
        Exec("Insert into TerminalServers (Id, Name) values (1, 'ts1')");
        manager = std::make_unique<TerminalServerMonitorMgr>(host);
    }
    void StartConnected()
    {
        manager->StartMonitor(1, {"ts1", "", "admin", "pw", false});
        ASSERT_TRUE(Eventually([&] { return Status() == "OK"; }));
    }

};

TEST_F(MonitorManagerThreadTest, LookUpsIgnoreCaseAndSkipStoppingMonitors)
{
    StartConnected();
    EXPECT_TRUE(manager->FindMonitorByName("TS1"));
    EXPECT_FALSE(manager->FindMonitorByName("ts2"));
    EXPECT_TRUE(manager->SendCommandByName("Ts1", kMonitorDisconnect, 3, ""));

    manager->RestartMonitor(1);
    EXPECT_FALSE(manager->FindMonitorById(1));
    EXPECT_FALSE(manager->SendCommandById(1, kMonitorLogOff, 3, ""));
    // The restart check runs until no monitor waits for its restart.
    EXPECT_TRUE(manager->IsRestartPending());
    ASSERT_TRUE(Eventually([&] { return manager->CheckMonitors() == 0; }));
    EXPECT_TRUE(Eventually([&] { return manager->FindMonitorById(1) != nullptr; }));
    EXPECT_EQ(manager->CountMonitors(), 1u);
}

TEST_F(MonitorManagerThreadTest, ARemovedMonitorLeavesTheListAfterItsEndSteps)
{
    StartConnected();
    sim.Hang("WTSCloseServer", 300);
    EXPECT_EQ(manager->StopMonitor(1), "ts1");
    EXPECT_EQ(manager->StopMonitor(1), "");
    // Counted until its end steps are done.
    EXPECT_EQ(manager->CountRunning(), 1);
    EXPECT_EQ(manager->CountMonitors(), 1u);
    ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
    EXPECT_EQ(manager->CountMonitors(), 0u);
    EXPECT_EQ(Status(), "Not Connected");
}

TEST_F(MonitorManagerThreadTest, ASecondStartRestartsTheMonitorWithTheNewValues)
{
    sim.AddServer("ts2").accounts["ts2\\admin"] = "pw";
    StartConnected();
    manager->StartMonitor(1, {"ts2", "", "admin", "pw", false});
    EXPECT_EQ(manager->CountMonitors(), 1u);
    ASSERT_TRUE(Eventually([&] { return manager->CheckMonitors() == 0 && manager->FindMonitorByName("ts2"); }));
    EXPECT_TRUE(Eventually([&] { return sim.CountCalls("WTSOpenServerA(ts2)") == 1; }));
    EXPECT_EQ(manager->CountMonitors(), 1u);
}

TEST_F(MonitorManagerThreadTest, AStuckPassIsAbortedAndRestartedAndGivesItsSlotBack)
{
    StartConnected();
    sim.ClearCalls();
    sim.Hang("WTSEnumerateSessionsA");
    manager->FindMonitorById(1)->AddCollector("TerminalServerSessions");
    ASSERT_TRUE(Eventually([&] { return sim.CountCalls("WTSEnumerateSessionsA") == 1; }));
    EXPECT_EQ(manager->FreeSlots(), 1);
    for (int check = 0; check < TerminalServerMonitorMgr::kWatchdogChecks; ++check) manager->CheckMonitors();
    EXPECT_EQ(sim.CountCalls("Abort"), 0);
    manager->CheckMonitors();
    EXPECT_EQ(sim.CountCalls("Abort"), 1);
    EXPECT_EQ(manager->FreeSlots(), 2);
    // The aborted run ends by itself; the next check starts a new one, which hangs again.
    ASSERT_TRUE(Eventually([&] {
        manager->CheckMonitors();
        return sim.CountCalls("WTSEnumerateSessionsA") == 2;
    }));
    const auto calls = sim.Calls();
    // The old run closed its server before the new one opened it.
    const auto close = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("WTSCloseServer", 0) == 0; });
    const auto open = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("WTSOpenServerA", 0) == 0; });
    ASSERT_NE(close, calls.end());
    EXPECT_LT(close, open);
    EXPECT_EQ(manager->FreeSlots(), 1);

    // A service stop during the hang ends the run at once, its end steps written.
    manager->StopAll();
    ASSERT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
    EXPECT_EQ(Status(), "Not Connected");
    EXPECT_EQ(manager->FreeSlots(), 2);
}

}  // namespace

/*
 * Checks how the manager reacts to changed database rows and what its housekeeping does pass by
 * pass. Change runs statements, optionally under a user's name, and the tests then read tables or
 * the calls recorded by the scheduler, monitors, mail and sync objects. Housekeeping tests call
 * Passes with a count and move oleNow or steadyNow by hand, so no real time has to go by. Tests
 * that set StartingFlag or ServerStopFlag clear it again before they go on.
 */
#include "BrevaneWindow.h"
#include "ManagerFixture.h"
#include "ScrambledPassword.h"
#include "ServerStop.h"
#include "ServiceModule.h"
#include "SqlFunctionsDate.h"

#include <filesystem>
#include <fstream>

namespace {

// Gives the form in which the Password column holds a password. The monitor tests store this and
// expect the plain text back in the monitor's identity.
std::string Scrambled(const std::string& plain)
{
    CScrambledPassword password;
    password.SetPlain(plain);
    return password.GetScrambled();
}

using TableChangeDispatch = ManagerFixture;

TEST_F(TableChangeDispatch, RowsOfUnknownUsersGoAtOnceAndScheduleChangesReachTheSchedulerWithTheirWriter)
{
    Change({"insert into UnknownUsers (CardId) values ('4711')", "insert into EventTime (id, EventTime) values (3, 1)",
            "insert into ScheduledEvents (id, ObjectType) values (3, 'terminal')"});
    EXPECT_TRUE(Column("select CardId from UnknownUsers").empty());
    Change({"update ScheduledEvents set ObjectId = 2"}, "nobody");
    Change({"delete from ScheduledEvents where id = 3"}, "root");
    // A change made without a user name is passed on as "System". The update has no where clause
    // but meets only row 3.
    EXPECT_EQ(scheduler->changes, (std::vector<std::string>{"3 insert System", "3 update nobody", "3 delete root"}));
    // Deleting the scheduled event also took its EventTime row, which has the same id.
    EXPECT_TRUE(Column("select id from EventTime").empty());

    // Nothing is acted on while the server starts.
    StartingFlag() = true;
    Change({"insert into UnknownUsers (CardId) values ('4712')"});
    StartingFlag() = false;
    // The row is still there after the flag is cleared: a change skipped during the start is not
    // made up for here.
    EXPECT_EQ(Column("select CardId from UnknownUsers"), std::vector<std::string>{"4712"});
}

TEST_F(TableChangeDispatch, LoadRowsFollowTheBalancedGroupsOfKnownTypes)
{
    const auto load = [&](int group) {
        return Column("select ServerId || ':' || Load from EvenloadLoad where GroupId = " + std::to_string(group) +
                      " order by ServerId");
    };
    // Only group 1 gets load rows: group 2 is balanced but of type VNC, and group 3 has a known
    // type but is not balanced. A new row starts at -1.0.
    Change({"insert into TerminalServerGroups (id, Name, GroupType, LoadBalanced, TerminalServers) values "
            "(1, 'Office', 'RDP', 1, '1;2;3'), (2, 'Other', 'VNC', 1, '1;2'), (3, 'Cds', 'CDS', 0, '1')"});
    EXPECT_EQ(load(1), (std::vector<std::string>{"1:-1.0", "2:-1.0", "3:-1.0"}));
    EXPECT_TRUE(load(2).empty());
    EXPECT_TRUE(load(3).empty());

    // The 0.5 marks server 1's row. After the list becomes '1;4' it must still read 0.5, which
    // shows that rows of remaining servers are kept and not made anew, while 2 and 3 go and 4
    // starts at -1.0.
    Sql("update EvenloadLoad set Load = 0.5 where ServerId = 1");
    Change({"update TerminalServerGroups set TerminalServers = '1;4' where id = 1",
            "update TerminalServerGroups set Name = 'Still other', TerminalServers = '1;2;3' where id = 2",
            "update TerminalServerGroups set LoadBalanced = 1 where id = 3"});
    EXPECT_EQ(load(1), (std::vector<std::string>{"1:0.5", "4:-1.0"}));
    EXPECT_TRUE(load(2).empty());
    EXPECT_EQ(load(3), std::vector<std::string>{"1:-1.0"});

    // Switching balancing off and deleting the group both clear a group's rows, which leaves the
    // table empty.
    Change({"update TerminalServerGroups set LoadBalanced = 0 where id = 1", "delete from TerminalServerGroups where id = 3"});
    EXPECT_TRUE(Column("select id from EvenloadLoad").empty());
}

TEST_F(TableChangeDispatch, TerminalServerChangesReachTheirMonitors)
{
    Change({"insert into TerminalServers (id, Name, HostName, Domain, Username, Password, LoadBalanced) values "
            "(7, 'ts7', 'ts7.plant', '', 'svc', '" +
            Scrambled("Secret") + "', 1)"});
    ASSERT_EQ(monitors->started, std::vector<int64_t>{7});
    // The reference is used through the whole test: later changes are expected to show up in this
    // same object.
    RecordingMonitor& monitor = *monitors->running.at(7);
    EXPECT_EQ(monitor.identity.name, "ts7");
    EXPECT_EQ(monitor.identity.password, "Secret");
    EXPECT_TRUE(monitor.identity.loadBalanced);

    // Only the update intervals: the monitor re-reads them and keeps running.
    Change({"update TerminalServers set ServerUpdate = 30 where id = 7"});
    EXPECT_EQ(monitor.reread, 1);
    EXPECT_TRUE(monitors->restarted.empty());

    // A password that differs only in letter case is a new one.
    Change({"update TerminalServers set Password = '" + Scrambled("SECRET") + "' where id = 7"});
    EXPECT_EQ(monitor.identity.password, "SECRET");
    // The count stood at 1 after the interval change, and 0 here shows that a new password goes
    // through a restart and not a re-read.
    EXPECT_EQ(monitor.reread, 0);
    EXPECT_EQ(monitors->restarted, std::vector<int64_t>{7});
    // Housekeeping drives the restart and clears the pending flag.
    Passes(1);
    EXPECT_FALSE(monitors->restartPending);

    Change({"update TerminalServers set Name = 'ts7b', Username = 'SVC' where id = 7"});
    EXPECT_EQ(monitor.identity.name, "ts7b");
    // The stored Domain is empty, so the server's name takes its place and follows the rename.
    EXPECT_EQ(monitor.identity.domain, "ts7b");
    // Unlike the password, a user name that differs only in case leaves the identity as it was.
    EXPECT_EQ(monitor.identity.userName, "svc");

    // Consoles' live-table requests reach the monitor of that name.
    manager.CollectData("ts7b", "TerminalServerSessions", 3, true);
    // No monitor has this name, so the request must leave no trace in the list below.
    manager.CollectData("nobody", "TerminalServerSessions", 3, true);
    manager.CollectData("ts7b", "TerminalServerSessions", 3, false);
    EXPECT_EQ(monitor.collectors, (std::vector<std::string>{"+TerminalServerSessions:3", "-TerminalServerSessions:3"}));

    // Server 8 shows that the delete clears only the rows of the server that went.
    Sql("insert into EvenloadLoad (ServerId, GroupId) values (7, 1), (8, 1)");
    Sql("insert into EvenloadStatus (ServerId) values (7)");
    Change({"delete from TerminalServers where id = 7"});
    EXPECT_EQ(monitors->stopped, std::vector<int64_t>{7});
    EXPECT_EQ(Column("select ServerId from EvenloadLoad"), std::vector<std::string>{"8"});
    EXPECT_TRUE(Column("select ServerId from EvenloadStatus").empty());
}

TEST_F(TableChangeDispatch, SettingsChangesReachTheCacheSyncMailAndTftp)
{
    // Counts are compared with their value before the change, as the fixture may already have
    // started the sync.
    const int starts = syncManager->starts;
    manager.TftpSettingsChangedFlag = false;
    Change({"update BrevaneConfig set AutoSync = 1, LogTermMonitorEvents = 0"});
    EXPECT_EQ(syncManager->starts, starts + 1);
    EXPECT_EQ(mail->reloads, 1);
    EXPECT_FALSE(manager.TerminalMonitorEventFlag);
    // The exchange also clears the flag, so that the delete further down has to set it again.
    EXPECT_TRUE(manager.TftpSettingsChangedFlag.exchange(false));

    Change({"update BrevaneConfig set AutoSync = 0"});
    EXPECT_EQ(Column("select Value from ServerProperties where Property in ('SyncMode', 'SyncPeers', 'SyncState') "
                     "order by Property"),
              (std::vector<std::string>{"Master", "", "Synchronization Off"}));

    Change({"delete from BrevaneConfig"});
    EXPECT_TRUE(manager.TftpSettingsChangedFlag);
    // The cache still holds one row after the table's row was deleted.
    EXPECT_EQ(manager.SettingsCache.GetRowCount(), 1);

    const int peers = syncManager->peersChanged;
    Change({"insert into CorvisklineServers (Name) values ('partner')"});
    EXPECT_EQ(syncManager->peersChanged, peers + 1);
    EXPECT_TRUE(manager.AutoSyncCheckFlag);
}

TEST_F(TableChangeDispatch, ADeletedReportTakesOnlyItsOwnTemplateFile)
{
    // The trailing slash lets file names be appended directly. ofstream creates no folders, so
    // ReportTemplates must already exist.
    const std::string folder = dir.File("ReportTemplates/");
    for (const char* file : {"UsageTemplate.html", "Other.html"}) std::ofstream(folder + file) << "x";
    std::ofstream(dir.File("Corviskline.cfg")) << "keep";
    // Joined to the template folder, the second name would lead to the file written above, one
    // level up. Deleting that report must leave it in place.
    Change({"insert into Reports (Description, Template) values ('Usage', 'UsageTemplate.html'), "
            "('Escape', '../Corviskline.cfg')"});
    Change({"delete from Reports"});
    EXPECT_FALSE(std::filesystem::exists(folder + "UsageTemplate.html"));
    EXPECT_TRUE(std::filesystem::exists(folder + "Other.html"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("Corviskline.cfg")));
}

using Housekeeping = ManagerFixture;

TEST_F(Housekeeping, DoesNothingWhileTheServerStops)
{
    manager.RefreshTreeFlag = true;
    ServerStopFlag() = true;
    Passes(12);
    ServerStopFlag() = false;
    // The request stays set, so it is not lost by being skipped.
    EXPECT_TRUE(manager.RefreshTreeFlag);
    EXPECT_EQ(slots->refreshes, 0);
}

TEST_F(Housekeeping, ExpiresBootRowsAndKeepsTheUptime)
{
    // OLE dates count in days, so one second is 1/86400.
    const double second = 1.0 / 86400;
    Sql("insert into BootStatus (TerminalId, Status, Timestamp) values (1, 'Booting', " +
        std::to_string(DateToTimestamp(oleNow + 10 * second)) + "), (2, 'Booting', " +
        std::to_string(DateToTimestamp(oleNow + 20 * second)) + ")");
    // The clock reaches row 1's timestamp and is still ten seconds short of row 2's, so only row 1
    // expires.
    oleNow += 10 * second;
    Passes(6);
    EXPECT_EQ(Column("select TerminalId from BootStatus"), std::vector<std::string>{"2"});

    // 61 minutes and 59 seconds are stored as 61: whole minutes, with the rest dropped.
    steadyNow += std::chrono::minutes(61) + std::chrono::seconds(59);
    Passes(301);
    EXPECT_EQ(Column("select Value from ServerProperties where Property = 'Brevane Uptime'"),
              std::vector<std::string>{"61"});
    EXPECT_GE(mail->starts, 1);
}

TEST_F(Housekeeping, ARefreshRequestReachesConsolesLinksSlotsAndTrees)
{
    auto window = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    SetBrevaneWindow(window);
    Sql("insert into Tree (TerminalId, ParentId) values (4, 0)");
    manager.RefreshTreeFlag = true;
    Passes(1);
    SetBrevaneWindow(nullptr);
    MSG msg;
    // Other messages may be queued too, so the whole queue is drained and one match is enough.
    bool refresh = false;
    while (window->PeekMessage(msg)) refresh = refresh || msg.message == WM_REFRESH_CONSOLES;
    EXPECT_TRUE(refresh);
    EXPECT_FALSE(manager.RefreshTreeFlag);
    EXPECT_EQ(slots->refreshes, 1);
    EXPECT_EQ(syncManager->notifies, 1);
    // The tree is read under the manager's lock. EXPECT carries on after a failure, so Unlock is
    // still reached; a failing ASSERT would return with the lock held.
    manager.Lock();
    EXPECT_NE(manager.TerminalTree.FindNode(4), nullptr);
    manager.Unlock();

    // The AutoSync check runs at once when asked for, then every fifth pass.
    Sql("update BrevaneConfig set AutoSync = 1");
    // The setting was written without going through Change, so the cache is refreshed by hand
    // before the pass relies on AutoSync.
    manager.RefreshSettingsCache();
    manager.AutoSyncCheckFlag = true;
    Passes(1);
    EXPECT_EQ(syncManager->periodicChecks, 1);
    // The first pass made the requested check. The next four make none, and the fifth makes the
    // second.
    Passes(4);
    EXPECT_EQ(syncManager->periodicChecks, 1);
    Passes(1);
    EXPECT_EQ(syncManager->periodicChecks, 2);
}

TEST_F(Housekeeping, RestartsAnEndedSchedulerButNotDuringARestore)
{
    const int starts = scheduler->starts;
    scheduler->running = false;
    StartingFlag() = true;
    Passes(12);
    StartingFlag() = false;
    EXPECT_EQ(scheduler->starts, starts);
    // With the start over, six passes restart the scheduler once; six more add nothing because it
    // is running again.
    Passes(6);
    EXPECT_EQ(scheduler->starts, starts + 1);
    EXPECT_TRUE(scheduler->running);
    Passes(6);
    EXPECT_EQ(scheduler->starts, starts + 1);
}

}  // namespace

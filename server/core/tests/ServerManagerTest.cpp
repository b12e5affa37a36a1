/*
 * Takes the process's one manager through its whole life: Init on databases in a scratch folder,
 * checks while its threads run, then Stop. The checks cover the rows written at the start and the
 * terminal tree, which is loaded again after the test adds rows. This thread owns the main message
 * queue and has to serve it during the stop, so Stop runs on a second thread.
 */
#include "BVDBMgr.h"
#include "BrevaneQuery.h"
#include "GroupTrees.h"
#include "Int64Array.h"
#include "SampleTermcap.h"
#include "ServerHostName.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::string Value(CDBThread& database, const std::string& sql)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    CDataTable result;
    EXPECT_EQ(query.ExecuteInto(database, result), 0) << sql;
    return result.GetRowCount() > 0 ? result.GetStringAt(0, 0) : "<none>";
}

std::string Property(CDBThread& database, const std::string& name)
{
    return Value(database, "select Value from ServerProperties where Property = '" + name + "'");
}

// The manager is one per process: this is the one test that starts it in this process.
TEST(ServerManager, StartsWithRuntimeRowsAndTreesAndStopsEveryThread)
{
    CScratchDir dir;
    // The terminal listener on a free loopback port.
    CTempSettings settings("TerminalBindAddress=127.0.0.1\nTerminalPort=0");
    // Must be in place before Init, since the check for model RK-40-100 below needs its
    // capabilities.
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
    std::shared_ptr<CMessageQueue> mainQueue = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    CBVDBMgr& manager = GetBVDBMgr();
    EXPECT_TRUE(StartingFlag());
    ASSERT_TRUE(manager.Init(dir.File("Corviskline.db"), dir.File("CKHistory.db")));
    EXPECT_FALSE(StartingFlag());
    // Asserted because the next line dereferences the pointer.
    ASSERT_EQ(GetConfigDBThread(), manager.GetConfigDB());
    CDBThread& database = *GetConfigDBThread();

    EXPECT_EQ(manager.InstallDirectory, dir.File(""));
    EXPECT_EQ(Property(database, "WorkingDirectory"), dir.File(""));
    EXPECT_EQ(Property(database, "Brevane Version"), "v4.1");
    EXPECT_EQ(Property(database, "Brevane Buildnumber"), "4102");
    EXPECT_EQ(Property(database, "Brevane Uptime"), "0");
    EXPECT_EQ(Property(database, "BrevaneHostName"), LocalHostNameUpper());
    EXPECT_NE(Property(database, "NameServer"), "<none>");
    EXPECT_EQ(Value(database, "select count(*) from BrevaneConfig"), "1");
    EXPECT_NE(Value(database, "select count(*) from TerminalCapabilities where Model = 'RK-40-100'"), "0");
    ASSERT_TRUE(manager.GetServerFiles());
    EXPECT_EQ(manager.SettingsCache.GetRowCount(), 1);
    EXPECT_TRUE(manager.TerminalMonitorEventFlag);

    CDataTable request, result;
    EXPECT_EQ(manager.RequestVirtualObjectData(7, request, result), kNoVCenterThread);

    CStringArrayEx rows;
    rows.Add("insert into Tree (TerminalId, ParentId) values (5, 0)");
    rows.Add("insert into Tree (TerminalId, ParentId) values (6, 5)");
    ASSERT_EQ(database.ExecuteQueriesAsSystem(rows, nullptr, 0), 0);
    // The rows went straight into the database, so the trees in memory learn of them only through
    // this load.
    manager.LoadTrees(database);
    CInt64Array ids;
    // The manager's threads are running, so its tree is read under its lock.
    manager.Lock();
    manager.TerminalTree.GetAncestors(6, ids);
    manager.Unlock();
    // The list starts with the terminal itself and climbs through its parent 5 to the root 0.
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), (std::vector<int64_t>{6, 5, 0}));
    CInt64Array shared;
    // The same load must also have filled the shared trees, which give the same three ids.
    GetServerGroupTrees().GetAncestors(CGroupTrees::TerminalTree, 6, shared);
    EXPECT_EQ(shared.GetSize(), 3);

    EXPECT_GE(manager.CountRunningThreads(), 2);
    // The stop sequence sends its close to this thread's queue: serve it meanwhile.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        manager.Stop();
        stopped = true;
        // Wakes the loop below, which may be blocked in GetMessage. The flag has to be set first:
        // if the message came earlier, the loop could consume it, still see false and block again.
        mainQueue->Post(WM_USER, 0, 0);
    });
    MSG msg;
    while (!stopped && mainQueue->GetMessage(msg)) {}
    stopper.join();
    EXPECT_EQ(manager.CountRunningThreads(), 0);
}

}  // namespace

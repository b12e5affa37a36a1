#pragma once
// A server manager of the test's own, started on a scratch install folder with recording stand-ins
// for the parts it drives, and clocks the test sets. The test thread is the main thread: it fetches
// the change rows and hands them to the listeners as the hidden window does.
#include "BVDBMgr.h"
#include "BrevaneQuery.h"
#include "LocalCallback.h"
#include "SampleTermcap.h"
#include "StringArrayEx.h"
#include "StringEx.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RecordingMonitor final : public ITermServMonitor
{
public:
    explicit RecordingMonitor(TermServIdentity identity) : identity(std::move(identity)) {}
    void Lock() override { m_mutex.lock(); }
    void Unlock() override { m_mutex.unlock(); }
    TermServIdentity& Identity() override { return identity; }
    void SetRereadSettings(bool value) override { reread = value; }
    void AddClientCollector(const std::string& table, int32_t cookie) override
    {
        collectors.push_back("+" + table + ":" + std::to_string(cookie));
    }
    void RemoveClientCollector(CDBThread&, const std::string& table, int32_t cookie) override
    {
        collectors.push_back("-" + table + ":" + std::to_string(cookie));
    }
    void AddCollector(const std::string& table) override { collectors.push_back("+" + table); }
    void RemoveCollector(const std::string& table) override { collectors.push_back("-" + table); }

    TermServIdentity identity;
    int reread = -1;
    std::vector<std::string> collectors;

private:
    std::recursive_mutex m_mutex;
};

class RecordingMonitors final : public CTermServMonitorsStandIn
{
public:
    void StartMonitor(int64_t id, const TermServIdentity& identity) override
    {
        started.push_back(id);
        running[id] = std::make_shared<RecordingMonitor>(identity);
    }
    std::string StopMonitor(int64_t id) override
    {
        stopped.push_back(id);
        running.erase(id);
        return {};
    }
    void RestartMonitor(int64_t id) override
    {
        restarted.push_back(id);
        restartPending = true;
    }
    bool IsRestartPending() override { return restartPending; }
    void ClearRestartPending() override { restartPending = false; }
    int CheckMonitors() override
    {
        ++checks;
        return 0;
    }
    std::shared_ptr<ITermServMonitor> FindMonitorById(int64_t id) override
    {
        const auto it = running.find(id);
        return it == running.end() ? nullptr : it->second;
    }
    std::shared_ptr<ITermServMonitor> FindMonitorByName(const std::string& name) override
    {
        for (const auto& [id, monitor] : running)
            if (monitor->identity.name == name) return monitor;
        return nullptr;
    }
    // "<server>:<code>:<value>:<text>" for each command a running monitor took.
    bool SendCommandByName(const std::string& name, int code, int32_t value, const std::string& text) override
    {
        for (const auto& [id, monitor] : running)
            if (EqualNoCase(monitor->identity.name, name)) return Take(monitor->identity.name, code, value, text);
        return false;
    }
    bool SendCommandById(int64_t id, int code, int32_t value, const std::string& text) override
    {
        const auto it = running.find(id);
        return it != running.end() && Take(it->second->identity.name, code, value, text);
    }
    bool Take(const std::string& name, int code, int32_t value, const std::string& text)
    {
        commands.push_back(name + ":" + std::to_string(code) + ":" + std::to_string(value) + ":" + text);
        return true;
    }

    std::vector<std::string> commands;
    std::vector<int64_t> started, stopped, restarted;
    std::map<int64_t, std::shared_ptr<RecordingMonitor>> running;
    bool restartPending = false;
    int checks = 0;
};

class RecordingWorker final : public IWorkerPart
{
public:
    void Start() override
    {
        ++starts;
        running = true;
    }
    void Stop() override { running = false; }
    bool IsRunning() override { return running; }
    void Reload() override { ++reloads; }
    int starts = 0;
    int reloads = 0;
    bool running = false;
};

class RecordingScheduler final : public IScheduler
{
public:
    void Start() override
    {
        ++starts;
        running = true;
    }
    void Stop() override { running = false; }
    bool IsRunning() override { return running; }
    void EventChanged(int64_t id, const std::string& operation, const std::string& user) override
    {
        changes.push_back(std::to_string(id) + " " + operation + " " + user);
    }
    int starts = 0;
    bool running = false;
    std::vector<std::string> changes;
};

class RecordingSyncManager final : public ISyncManager
{
public:
    void StartThreads() override { ++starts; }
    void StopAllThreads() override { ++stops; }
    int CountRunningThreads() override { return 0; }
    void SetPeersChanged() override { ++peersChanged; }
    void PeriodicCheck(CDBThread&) override { ++periodicChecks; }
    void NotifyLinks() override { ++notifies; }
    void SendChangesToPeers(int, const CDataTable&) override {}
    int ForwardCollectData(const std::string&, const std::string&, int32_t, bool) override { return -1; }
    void RunIncomingLink(const ConnectionPeer&) override {}
    int GetPeerConsoleCount() override { return 0; }
    int starts = 0, stops = 0, peersChanged = 0, periodicChecks = 0, notifies = 0;
};

class RecordingSlots final : public IConnectionSlots
{
public:
    bool RenameTerminal(int64_t terminalId, const std::string& name) override
    {
        renames.emplace_back(terminalId, name);
        return true;
    }
    void MarkAllForRefresh() override { ++refreshes; }
    std::vector<std::pair<int64_t, std::string>> renames;
    int refreshes = 0;
};

class ManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
        auto ownMonitors = std::make_unique<RecordingMonitors>();
        monitors = ownMonitors.get();
        manager.Parts().monitors = std::move(ownMonitors);
        auto ownMail = std::make_unique<RecordingWorker>();
        mail = ownMail.get();
        manager.Parts().mail = std::move(ownMail);
        auto ownScheduler = std::make_unique<RecordingScheduler>();
        scheduler = ownScheduler.get();
        manager.Parts().scheduler = std::move(ownScheduler);
        auto ownSync = std::make_unique<RecordingSyncManager>();
        syncManager = ownSync.get();
        manager.Parts().sync = std::move(ownSync);
        auto ownSlots = std::make_unique<RecordingSlots>();
        slots = ownSlots.get();
        manager.Parts().connections = std::move(ownSlots);
        manager.TickCount = [this] { return tick; };
        manager.SteadyNow = [this] { return steadyNow; };
        manager.OleNow = [this] { return oleNow; };
        ASSERT_TRUE(manager.Init(dir.File("Corviskline.db"), dir.File("CKHistory.db")));
        Dispatch();
    }
    void TearDown() override { manager.Stop(); }

    CDBThread& Db() { return *manager.GetConfigDB(); }
    void Sql(const std::string& sql, const std::string& user = "System")
    {
        CStringArrayEx statements;
        statements.push_back(sql);
        ASSERT_EQ(Db().ExecuteQueries(statements, nullptr, nullptr, user, kAllRights, 0), 0) << sql;
    }
    // Writes, then hands the change rows to the listeners.
    void Change(const std::vector<std::string>& statements, const std::string& user = "System")
    {
        for (const std::string& sql : statements) Sql(sql, user);
        Dispatch();
    }
    void Dispatch()
    {
        CDataTable changes;
        Db().GetTriggerData(changes);
        GetLocalCallback().DispatchChanges(changes);
    }
    std::vector<std::string> Column(const std::string& sql, CDBThread* database = nullptr)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_EQ(query.ExecuteInto(database ? *database : Db(), rows), 0) << sql;
        std::vector<std::string> cells;
        for (int64_t row = 0; row < rows.GetRowCount(); ++row) cells.push_back(rows.GetStringAt(row, 0));
        return cells;
    }
    std::vector<std::string> History(const std::string& columns)
    {
        return Column("select " + columns + " from EventHistory order by rowid", &manager.GetHistoryDB());
    }
    void Passes(int count)
    {
        for (int i = 0; i < count; ++i) manager.Housekeeping();
    }

    CScratchDir dir;
    CBVDBMgr manager;
    RecordingMonitors* monitors = nullptr;
    RecordingWorker* mail = nullptr;
    RecordingScheduler* scheduler = nullptr;
    RecordingSyncManager* syncManager = nullptr;
    RecordingSlots* slots = nullptr;
    uint32_t tick = 1000;
    std::chrono::steady_clock::time_point steadyNow{std::chrono::hours(100)};
    double oleNow = 46000.5;
};

#pragma once
// Monitors on real database threads against the simulated terminal servers: a host whose start,
// stop and master flags the test sets and whose events it records, and the simulator installed
// as every run's backend.
#include "DatabaseThreadFixture.h"
#include "HistoryDBThread.h"
#include "SimTermServers.h"
#include "TermServHost.h"
#include "TermServBackend.h"
#include "TerminalServerMonitorMgr.h"
#include "testing/TestTime.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TestTermServHost final : public ITermServHost
{
public:
    TestTermServHost(CDBThread& config, CDBThread& history) : m_config(config), m_history(history) {}
    CDBThread& ConfigDB() override { return m_config; }
    CDBThread& HistoryDB() override { return m_history; }
    bool IsStarting() override { return starting; }
    bool IsStopping() override { return stopping; }
    bool IsMaster() override { return master; }
    void RaiseEvent(const std::string& eventName, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(eventName + ": " + text);
    }
    void AddLocalEventHistory(const std::string& option, const std::string& parameter, const std::string& value,
                              int64_t objectId, const std::string& objectName, const std::string& description) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(option + "/" + parameter + "/" + value + "/" + std::to_string(objectId) + "/" + objectName +
                           "/" + description);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void ClearEvents()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }

    std::atomic<bool> starting{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> master{true};

private:
    CDBThread& m_config;
    CDBThread& m_history;
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class MonitorFixture : public DatabaseThreadFixture
{
protected:
    void SetUp() override
    {
        DatabaseThreadFixture::SetUp();
        history.SetDatabaseFile(folder.File("History.db"));
        ASSERT_TRUE(history.StartThread());
        SimServer& server = sim.AddServer("ts1");
        server.accounts["ts1\\admin"] = "pw";
        server.classes["Win32_OperatingSystem"] = {{{"TotalVisibleMemorySize", std::string("8000")},
                                                    {"Caption", std::string("Server")},
                                                    {"Version", std::string("5.2.3790")},
                                                    {"FreePhysicalMemory", std::string("2000")}}};
        server.classes["Win32_PerfRawData_TermService_TerminalServices"] = {
            {{"ActiveSessions", int32_t(3)}, {"InactiveSessions", int32_t(2)}, {"TotalSessions", int32_t(5)}}};
        SetTermServBackendFactory([this] { return sim.Backend(); });
    }
    void TearDown() override
    {
        if (manager)
        {
            manager->StopAll();
            EXPECT_TRUE(Eventually([&] { return manager->CountRunning() == 0; }));
            manager.reset();
        }
        SetTermServBackendFactory(MakeUnavailableBackend);
        history.Stop(0);
        DatabaseThreadFixture::TearDown();
    }

    void Exec(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        ASSERT_EQ(query.Execute(config), 0) << sql << ": " << query.GetErrorText();
    }

    // Polls until the condition holds; the bound only catches a hang.
    static bool Eventually(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(10));
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string Status() { return Value("Select Status from EvenloadStatus where ServerId=1"); }

    CHistoryDBThread history;
    CSimTermServers sim;
    std::shared_ptr<TestTermServHost> host = std::make_shared<TestTermServHost>(config, history);
    // The monitors a test starts, all stopped before the databases.
    std::unique_ptr<TerminalServerMonitorMgr> manager;
};

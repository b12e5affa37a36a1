#pragma once
// A VMware manager on a real configuration database: a thread plays the server core's window
// (fetches the change rows and hands them to the real change listeners, noting every VMServerStatus
// change), and the host gives real clients for the test vCenter or fakes from a script.
#include "BlowFish.h"
#include "BrevaneQuery.h"
#include "BrevaneWindow.h"
#include "ConfigDatabase.h"
#include "DBChangedData.h"
#include "DBThread.h"
#include "FakeVimServer.h"
#include "LocalCallback.h"
#include "VMWareHost.h"
#include "VMWareMgr.h"
#include "VMWareThread.h"
#include "VcsimProcess.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Fetches the change rows on each notification and dispatches them, as the server core does.
class CChangeDispatcher : public CThread
{
public:
    explicit CChangeDispatcher(CDBThread& database) : m_database(database) {}
    ~CChangeDispatcher() override { Stop(0); }

    // "<server> <Property>=<Value>" for each VMServerStatus change, in order.
    std::vector<std::string> Statuses()
    {
        const std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    // How many change records of the table came so far.
    int ChangeCount(const std::string& table)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_changeCounts.find(table);
        return found == m_changeCounts.end() ? 0 : found->second;
    }
    bool WaitForStatus(const std::function<bool(const std::vector<std::string>&)>& done, int seconds)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WaitBound(std::chrono::seconds(seconds)), [&] { return done(m_statuses); });
    }

protected:
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_DATABASE_CHANGED || wParam != 0) return CThread::WndProc(message, wParam, lParam);
        CDataTable changes;
        m_database.GetTriggerData(changes);
        const CChangeTableColumns columns(changes);
        {
            const std::lock_guard lock(m_mutex);
            for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
                ++m_changeCounts[columns.TableOf(changes, row)];
                if (columns.TableOf(changes, row) != "VMServerStatus") continue;
                dbchanged_data record;
                columns.Read(changes, row, record);
                m_statuses.push_back(record.data[0].GetString() + " " + record.data[1].GetString() + "=" +
                                     record.data[2].GetString());
            }
        }
        m_changed.notify_all();
        GetLocalCallback().DispatchChanges(changes);
        return 0;
    }

private:
    CDBThread& m_database;
    std::mutex m_mutex;
    std::map<std::string, int> m_changeCounts;
    std::condition_variable m_changed;
    std::vector<std::string> m_statuses;
};

class CTestVMWareHost : public IVMWareHost
{
public:
    bool HasNameServer() override { return nameServer; }
    void RegisterChanges(const std::shared_ptr<CMessageQueue>& window, UINT message, const std::string& table) override
    {
        GetLocalCallback().RegisterWindow(window, message, table);
    }
    void UnregisterChanges(const CMessageQueue* window) override { GetLocalCallback().UnregisterWindow(window); }
    std::unique_ptr<IVimServer> CreateClient() override
    {
        {
            const std::lock_guard lock(m_tryMutex);
            m_tries.push_back(std::chrono::steady_clock::now());
        }
        ++created;
        if (noClient) return nullptr;
        if (fake) return std::make_unique<CFakeVimServer>(fake);
        return CreateVimServer();
    }

    // When each connection try began: a client is made first thing in a try.
    std::vector<std::chrono::steady_clock::time_point> Tries()
    {
        const std::lock_guard lock(m_tryMutex);
        return m_tries;
    }

    std::atomic<bool> nameServer{false};
    std::atomic<bool> noClient{false};
    std::atomic<int> created{0};
    // Set: every client is a fake playing this script.
    std::shared_ptr<FakeVimScript> fake;

private:
    std::mutex m_tryMutex;
    std::vector<std::chrono::steady_clock::time_point> m_tries;
};

class VMWareFixture : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        dispatcher.Start(true);
        SetBrevaneWindow(dispatcher.GetWindow());
    }
    void TearDown() override
    {
        if (manager) manager->Shutdown();
        manager.reset();
        SetBrevaneWindow(nullptr);
        dispatcher.Stop(0);
        ConfigDatabase::TearDown();
    }

    void StartManager()
    {
        manager = std::make_unique<CVMWareMgr>(host);
        manager->SetDatabaseThread(&config);
        manager->Start(true);
    }

    // The attribute rows of a vCenter server, inserted in one batch as a console does.
    void AddServer(int64_t id, const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        CStringArrayEx statements;
        CSqlVariableArray values;
        for (const auto& [attribute, value] : attributes) {
            statements.push_back("INSERT INTO VMServer (ServerId, Attribute, Value) VALUES (?, ?, ?)");
            values.emplace_back();
            values.back().SetInt64("", id);
            values.emplace_back();
            values.back().SetString("", attribute);
            values.emplace_back();
            values.back().SetString("", value);
        }
        ASSERT_EQ(config.ExecuteQueries(statements, &values, nullptr, "System", kAllRights, 0), 0);
    }
    static std::string Encrypted(const std::string& password)
    {
        return ConstructDefaultKeyBlowFish()->EncryptToHex(password);
    }

    static bool WaitUntil(const std::function<bool()>& done, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(seconds));
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The status changes of one server, "<Property>=<Value>" each.
    std::vector<std::string> StatusesOf(int64_t id)
    {
        std::vector<std::string> mine;
        const std::string prefix = std::to_string(id) + " ";
        for (const std::string& status : dispatcher.Statuses())
            if (status.starts_with(prefix)) mine.push_back(status.substr(prefix.size()));
        return mine;
    }
    // How many times the server's state went to the value.
    int CountState(int64_t id, const std::string& state)
    {
        int count = 0;
        for (const std::string& status : StatusesOf(id)) count += status == "State=" + state;
        return count;
    }
    bool WaitForState(int64_t id, const std::string& state, int times, int seconds)
    {
        return WaitUntil([&] { return CountState(id, state) >= times; }, seconds);
    }

    // Waits until the changes written so far have reached the dispatcher: change records arrive in
    // the order of their writes, so a marker written now comes after all of them.
    bool ChangesDelivered()
    {
        const std::string value = std::to_string(++m_markers);
        Exec("REPLACE INTO VMServerStatus (VMServerId, Property, Value) VALUES (-1, 'Marker', '" + value + "')");
        const std::string marker = "-1 Marker=" + value;
        return dispatcher.WaitForStatus(
            [&](const std::vector<std::string>& statuses) {
                return std::find(statuses.begin(), statuses.end(), marker) != statuses.end();
            },
            10);
    }

    // The inventory as the vCenter thread of the server stored it; "none" where a row is missing.
    std::string ObjectIdOf(int64_t server, const std::string& objectId)
    {
        return Value("SELECT ifnull(max(id), 'none') FROM VMObjectIdMap WHERE ServerId = " + std::to_string(server) +
                     " AND ObjectId = '" + objectId + "'");
    }
    // "Property=Value" rows of the object in property order, joined by '|'.
    std::string PropertiesOf(int64_t server, const std::string& objectId)
    {
        return Value("SELECT ifnull(group_concat(Property || '=' || ifnull(Value, ''), '|'), '') FROM (SELECT Property,"
                     " Value FROM VMObject WHERE ObjectId = '" +
                     ObjectIdOf(server, objectId) + "' ORDER BY Property)");
    }
    std::string PropertyOf(int64_t server, const std::string& objectId, const std::string& property)
    {
        return Value("SELECT CASE count(*) WHEN 0 THEN 'none' ELSE ifnull(max(Value), '') END FROM VMObject WHERE"
                     " ObjectId = '" +
                     ObjectIdOf(server, objectId) + "' AND Property = '" + property + "'");
    }
    std::string ParentIdOf(int64_t server, const std::string& objectId)
    {
        return Value("SELECT ifnull(max(ParentId), 'none') FROM VMObjectTree WHERE ObjectId = '" +
                     ObjectIdOf(server, objectId) + "'");
    }

    CChangeDispatcher dispatcher{config};
    int m_markers = 0;
    CTestVMWareHost host;
    std::unique_ptr<CVMWareMgr> manager;
};

// The manager against the test vCenter, with settings that trust its certificate.
class VMWareSimulatorFixture : public VMWareFixture
{
protected:
    VMWareSimulatorFixture() : sim(folder.File("vcsim")) {}
    void SetUp() override
    {
        ASSERT_TRUE(sim.Ready());
        settings = std::make_unique<CTempSettings>("VCenterCAFile=" + sim.Certificate() + SimulatorTimeouts(30));
        VMWareFixture::SetUp();
    }
    void TearDown() override
    {
        VMWareFixture::TearDown();
        settings.reset();
    }

    std::string SimAddress() const { return "127.0.0.1:" + std::to_string(sim.SoapPort()); }
    // A complete, valid server definition.
    void AddSimServer(int64_t id, const std::string& password = "vcpass")
    {
        AddServer(id, {{"Name", "localhost:" + std::to_string(sim.SoapPort())},
                       {"Type", "VMWare"},
                       {"IPAddress", SimAddress()},
                       {"Username", "vcuser"},
                       {"Password", Encrypted(password)}});
    }
    // How many times the test vCenter saw the method called.
    // When the test vCenter received each call of the method, in seconds of its own clock.
    std::vector<double> SimCallTimes(const std::string& method)
    {
        const std::string calls = sim.Control(R"({"op": "calls"})");
        const std::string marker = "\"method\": \"" + method + "\"";
        std::vector<double> times;
        for (size_t at = calls.find(marker); at != std::string::npos; at = calls.find(marker, at + 1)) {
            const size_t time = calls.find("\"at\": ", at);
            if (time != std::string::npos) times.push_back(std::stod(calls.substr(time + 6)));
        }
        return times;
    }
    int SimCalls(const std::string& method) { return static_cast<int>(SimCallTimes(method).size()); }
    // Waits until `done` for as long as the server's statuses or the test vCenter's calls keep
    // coming: a busy machine slows each step, and the bound, from the last of them, only catches a hang.
    bool WaitWhileWorking(int64_t id, const std::function<bool()>& done, int seconds)
    {
        size_t seen = 0;
        auto deadline = std::chrono::steady_clock::now();
        while (!done()) {
            const size_t steps = StatusesOf(id).size() + sim.Control(R"({"op": "calls"})").size();
            if (steps != seen) {
                seen = steps;
                deadline = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(seconds));
            } else if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    int LiveSessions()
    {
        const std::string answer = sim.Control(R"({"op": "sessions"})");
        const size_t at = answer.find(':');
        return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 1));
    }

    CVcsimProcess sim;
    std::unique_ptr<CTempSettings> settings;
};

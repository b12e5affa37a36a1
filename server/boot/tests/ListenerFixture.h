#pragma once
// A 2031 listener on 127.0.0.1 and a port of its own, over a real configuration database, with
// server services that record what the listener raises, and the log and event log it writes.
#include "AuthListenThread.h"
#include "ConfigDatabase.h"
#include "EventLog.h"
#include "LogFile.h"
#include "Loopback.h"
#include "ServerStop.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

class RecordingBootServices final : public CBootServices
{
public:
    explicit RecordingBootServices(CDBThread& db) : m_db(db) {}

    bool IsStarting() override
    {
        ++startingLooks;
        return starting;
    }
    void RecordServerName() override { serverNamed = true; }
    bool GetLogTermMonitorEvents() override { return logMonitorEvents; }
    CDBThread* GetConfigDB() override { return &m_db; }
    void RaiseEvent(const std::string& eventName, const std::string& text) override
    {
        std::lock_guard lock(mutex);
        events.push_back(eventName + ": " + text);
    }
    void AddLocalEventHistory(const LocalEventHistoryRow& row) override
    {
        std::lock_guard lock(mutex);
        history.push_back(row.option + "|" + row.parameter + "|" + row.value + "|" + row.objectType + "|" +
                          std::to_string(row.objectId) + "|" + row.objectName + "|" + row.user + "|" +
                          row.description);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }
    std::vector<std::string> History()
    {
        std::lock_guard lock(mutex);
        return history;
    }

    std::atomic<bool> starting{false};
    // How often the listener asked whether the server is still starting.
    std::atomic<int> startingLooks{0};
    std::atomic<bool> serverNamed{false};
    std::atomic<bool> logMonitorEvents{true};
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<std::string> history;

private:
    CDBThread& m_db;
};

// Event-log entries of the boot classes.
inline std::mutex g_eventLogMutex;
inline std::vector<std::string> g_eventLog;
inline void RecordEventLog(int, const std::string& text)
{
    std::lock_guard lock(g_eventLogMutex);
    g_eventLog.push_back(text);
}

// The log goes to the folder's brevane.log, event-log entries to g_eventLog, both from empty.
inline void RecordBootLogs(const CScratchDir& folder)
{
    GetLogFile().SetFileNamePattern(folder.File("brevane.log"));
    // A file left open by an earlier test in this process would keep the lines.
    GetLogFile().Close();
    GetLogFile().SetEnabledMask(LOG_THREADS);
    SetEventLogWriter(RecordEventLog);
    std::lock_guard lock(g_eventLogMutex);
    g_eventLog.clear();
}

// What RecordBootLogs has written so far.
inline std::string BootLogText(const CScratchDir& folder)
{
    GetLogFile().Close();
    std::ifstream in(folder.File("brevane.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ListenerFixture : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        RecordBootLogs(folder);
        options.bindAddress = "127.0.0.1";
        options.port = 0;
    }
    void TearDown() override
    {
        listener.reset();
        EXPECT_EQ(slots.CountBusy(), 0u);
        SetEventLogWriter(nullptr);
        GetLogFile().Close();
        ConfigDatabase::TearDown();
    }

    // Starts the listener and waits until it listens.
    void StartListener()
    {
        listener = std::make_unique<AuthListenThread>(services, sessions, slots);
        listener->Start(options);
        ASSERT_TRUE(WaitFor([this] { return listener->GetPort() != 0; }));
    }
    int Port() const { return listener->GetPort(); }

    static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + TestTime(limit);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string LogText() { return BootLogText(folder); }
    bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }

    static std::vector<std::string> EventLog()
    {
        std::lock_guard lock(g_eventLogMutex);
        return g_eventLog;
    }

    // A plain client connection with a receive time-out.
    CUniqueFd Connect(int port = 0, int timeoutMs = 5000)
    {
        CUniqueFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port ? port : Port()));
        timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(client.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) client.Reset();
        return client;
    }
    // True when the server closed the connection before sending anything more.
    static bool ClosedByServer(int client)
    {
        char byte;
        return recv(client, &byte, 1, 0) == 0;
    }

    RecordingBootServices services{config};
    ConnectionSessions sessions;
    ThreadDataArray slots;
    TerminalListenerOptions options;
    std::unique_ptr<AuthListenThread> listener;
};

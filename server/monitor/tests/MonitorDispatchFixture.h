#pragma once
// One monitor over a real database, its terminal on the other end of a socket pair: messages go
// straight to the monitor's dispatcher, and the test reads what the monitor sends back.
#include "BootServices.h"
#include "ConfigDatabase.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationServer.h"
#include "TerminalMonitorThread.h"

#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <optional>

class MonitorConfigurationServer final : public CConfigurationServer
{
public:
    explicit MonitorConfigurationServer(CDBThread& db) : m_db(db) {}
    CDBThread& ConfigDB() override { return m_db; }
    bool GetAutoSync() override { return false; }
    bool HasNameServer() override { return false; }
    uint32_t FirmwareKernelSize() override { return 0; }
    uint32_t FirmwareRamdiskSize() override { return 0; }

private:
    CDBThread& m_db;
};

struct MonitorReply
{
    uint16_t code = 0;
    uint16_t flags = 0;
    std::string payload;
};

class MonitorHandlerFixture : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        InitConfigKeyMaps();
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        server.Attach(pair[0]);
        terminal.Attach(pair[1]);
        terminal.SetReceiveTimeout(2000, true);
        AddTerminal(7, "Press 7", "00:11:22:33:44:07");
        services.db = &config;
        services.configuration = &configuration;
        services.addEventHistory = [this](const LocalEventHistoryRow& row) { Record(row, ""); };
        services.addLocalEventHistory = [this](const LocalEventHistoryRow& row) { Record(row, "local|"); };
        monitor = MakeMonitor(7, "Press 7");
    }
    std::unique_ptr<CTerminalMonitorThread> MakeMonitor(int64_t terminalId, const std::string& name)
    {
        auto made = std::make_unique<CTerminalMonitorThread>(services, nullptr, server.GetHandle());
        made->terminalId = terminalId;
        made->terminalName = name;
        made->LoadTerminalProperties();
        return made;
    }
    void Record(const LocalEventHistoryRow& row, const std::string& prefix)
    {
        std::lock_guard lock(historyMutex);
        history.push_back(prefix + row.option + "|" + row.parameter + "|" + row.value + "|" + row.objectType + "|" +
                          std::to_string(row.objectId) + "|" + row.objectName + "|" + row.user + "|" +
                          row.description);
    }
    std::vector<std::string> TakeHistory()
    {
        std::lock_guard lock(historyMutex);
        return std::exchange(history, {});
    }
    // The terminal's message, handled as the session would.
    void Send(uint16_t code, uint16_t flags, const std::string& payload = "")
    {
        TerminalMonitorMsg30 message;
        message.SetHeader(code, flags, static_cast<uint32_t>(payload.size()));
        message.PutText(payload, 0);
        monitor->DispatchMessage(server, message);
    }
    std::optional<MonitorReply> Receive()
    {
        TerminalMonitorMsg30 message;
        if (terminal.Receive(message) != 1) return std::nullopt;
        MonitorReply reply{message.GetCode(), message.GetFlags(),
                           std::string(reinterpret_cast<const char*>(message.GetPayload()), message.GetLength())};
        return reply;
    }
    // Nothing waits for the terminal.
    bool Silent()
    {
        pollfd entry{terminal.GetHandle(), POLLIN, 0};
        return poll(&entry, 1, 0) == 0;
    }
    static std::vector<std::string> Lines(const std::string& payload)
    {
        TerminalMonitorMsg message;
        message.SetHeader(0, 0, static_cast<uint32_t>(payload.size()));
        message.PutBytes(payload.data(), 0, static_cast<int>(payload.size()));
        std::vector<std::string> lines;
        int position = 0;
        message.GetStringArray(lines, position);
        return lines;
    }

    MonitorConfigurationServer configuration{config};
    MonitorServices services;
    TerminalMonitorSocket server;
    TerminalMonitorSocket terminal;
    std::unique_ptr<CTerminalMonitorThread> monitor;
    std::mutex historyMutex;
    std::vector<std::string> history;
};

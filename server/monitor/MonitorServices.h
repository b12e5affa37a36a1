#pragma once
// What a monitor session needs of the rest of the server. Empty functions stand for a server
// without partners and without consoles: master, console count 0; no terminal-server monitors
// without a manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CConfigurationServer;
class CDBThread;
class CDescriptorWatch;
class CEvent;
class CMonitorWriteQueue;
class CTerminalCommandNotices;
class ITermServMonitorMgr;
class ThreadDataArray;
struct LocalEventHistoryRow;

struct MonitorServices
{
    CDBThread* db = nullptr;
    // Gathers the sessions' statistics and connection writes into shared transactions; without
    // it each is written at once.
    CMonitorWriteQueue* writes = nullptr;
    ThreadDataArray* slots = nullptr;
    std::function<bool()> isMaster;
    // Consoles connected to this server and its partners.
    std::function<uint32_t()> consoleCount;
    ITermServMonitorMgr* termServMonitors = nullptr;
    // Event history: on the master (forwarded by a slave), or on this server only. Empty: none written.
    std::function<void(const LocalEventHistoryRow&)> addEventHistory;
    std::function<void(const LocalEventHistoryRow&)> addLocalEventHistory;
    // Signals the event at every change of the table; the registration ends with the event.
    std::function<void(const std::shared_ptr<CEvent>&, const std::string& table)> watchTable;
    // Wakes a session only for its own terminal's commands; without it every change of
    // TerminalCommands (through watchTable) makes every session read its queue.
    CTerminalCommandNotices* commandNotices = nullptr;
    // The configuration lines of a user's login; without it a login gets no lines.
    CConfigurationServer* configuration = nullptr;
    // Seconds since 1970 for the server choice's queueing, connection reports and adjustments;
    // empty: the system clock.
    std::function<int64_t()> clock;
    // Wakes the sessions for their sockets (and, without command notices, their commands);
    // empty: the process's.
    CDescriptorWatch* watch = nullptr;
    // Tests run the session loop's clock faster by this factor: polls, answer deadline, console
    // count and statistics periods.
    int periodDivisor = 1;
};

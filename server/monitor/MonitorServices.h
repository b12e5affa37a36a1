#pragma once
// What a monitor session needs of the rest of the server. Empty functions stand for a server
// without partners and without consoles: master, console count 0; no terminal-server monitors
// without a manager.
#include <cstdint>
#include <functional>

class CDBThread;
class ITermServMonitorMgr;
class ThreadDataArray;

struct MonitorServices
{
    CDBThread* db = nullptr;
    ThreadDataArray* slots = nullptr;
    std::function<bool()> isMaster;
    // Consoles connected to this server and its partners.
    std::function<uint32_t()> consoleCount;
    ITermServMonitorMgr* termServMonitors = nullptr;
    // Tests run the session loop's clock faster by this factor: polls, answer deadline, console
    // count and statistics periods.
    int periodDivisor = 1;
};

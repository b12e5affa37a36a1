#pragma once
// What procedure bodies need of the running server beyond the configuration database: its event
// history, its terminal-server monitors and its installable files. The server manager installs its
// own when it starts; until then (and in tools that run bodies without a server) no event row is
// written, no monitor takes a command, no terminal server is listed and no file is installed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServerFiles;

// The command codes a terminal-server monitor carries out.
enum class MonitorCommand : int
{
    LogoffSession = 1,
    SendMessage = 2,
    TerminateProcess = 3,
    DisconnectSession = 4,
    ShutdownServer = 5,
};

// One EventHistory row; the server stamps it with the current local time.
struct ProcedureEvent
{
    std::string parameter;
    std::string value;
    std::string objectType;
    int64_t objectId = 0;
    std::string objectName;
    std::string user;
    std::string description;
};

class CProcedureServices
{
public:
    virtual ~CProcedureServices() = default;
    // Written when the server's option is on ("System": always), on the master.
    virtual void AddEventHistory(const std::string& option, const ProcedureEvent& event);
    // Queues the command on the running monitor of the server named (any case) or of that id;
    // true when a running monitor took it.
    virtual bool SendMonitorCommandByName(const std::string& serverName, MonitorCommand code, int32_t value,
                                          const std::string& text);
    virtual bool SendMonitorCommandById(int64_t serverId, MonitorCommand code, int32_t value, const std::string& text);
    // The terminal servers of the domain (empty: the server's own), in the order the enumeration
    // gives them; false when they cannot be enumerated (the reason is logged).
    virtual bool EnumerateTerminalServers(const std::string& domain, std::vector<std::string>& names);
    // The server's installable files; null without a server, and installs then fail.
    virtual CServerFiles* ServerFiles();
    // The next housekeeping pass rebuilds the trees and refreshes consoles and partners.
    virtual void RequestRefresh();
};

// Null puts back the server-less services.
void SetProcedureServices(std::shared_ptr<CProcedureServices> services);
// Never null.
std::shared_ptr<CProcedureServices> GetProcedureServices();

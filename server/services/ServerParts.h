#pragma once
// The parts of the server that other modules build, as the server manager starts, stops and counts
// them. The server core installs every part in CBVDBMgr::Parts() before CBVDBMgr::Init; a part
// not built yet is a stand-in that writes one "not available yet" line (category 0x02) and runs
// nothing. A part that starts no thread counts 0.
#include "platform/HResult.h"

#include <cstdint>
#include <memory>
#include <string>

class CDataTable;
class CDBThread;
struct ConnectionPeer;

// TFTP server (UDP 4900).
class ITftpService
{
public:
    virtual ~ITftpService() = default;
    virtual void StartTftpThread(CDBThread& database, bool rereadSettings) = 0;
    virtual void ReadTftpSettings(CDBThread& database) = 0;
    // Whether the listener has ended and may be started again (housekeeping).
    virtual bool ListenerRestartDue() = 0;
    // Ends the listener and every transfer.
    virtual void Stop() = 0;
};

// The terminals' connection slots on TCP 2031.
class IConnectionSlots
{
public:
    virtual ~IConnectionSlots() = default;
    // Hands a renamed terminal's new name to its slot and flags it for the monitor session;
    // false when the terminal has no slot.
    virtual bool RenameTerminal(int64_t terminalId, const std::string& name) = 0;
    // Every slot in use re-reads its configuration.
    virtual void MarkAllForRefresh() = 0;
};

// The procedure that tells terminals of disabled terminal servers.
class IDisabledTerminalServers
{
public:
    virtual ~IDisabledTerminalServers() = default;
    virtual void BroadcastDisabledTerminalServers(CDBThread& database) = 0;
};

// TCP 2031 listener; when it starts it records the server's host name (ServerHostName.h).
class IAuthListener
{
public:
    virtual ~IAuthListener() = default;
    virtual void Start() = 0;
    // Ends the listener and waits for the sessions it started.
    virtual void Stop() = 0;
};

// Command codes the terminal-server monitors carry out.
constexpr int kMonitorLogOff = 1;
constexpr int kMonitorSendMessage = 2;
constexpr int kMonitorTerminateProcess = 3;
constexpr int kMonitorDisconnect = 4;
// Value 0 shuts the server down, another reboots it.
constexpr int kMonitorPowerDown = 5;

// Who a terminal-server monitor connects as.
struct TermServIdentity
{
    std::string name;
    std::string domain;
    std::string userName;
    // Plain text, in memory only.
    std::string password;
    bool loadBalanced = false;
};

// One running terminal-server monitor, as the manager's change handlers and the consoles' data
// requests reach it. Its fields change only under its lock.
class ITermServMonitor
{
public:
    virtual ~ITermServMonitor() = default;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual TermServIdentity& Identity() = 0;
    // Set: the monitor re-reads its update intervals on its next pass.
    virtual void SetRereadSettings(bool reread) = 0;
    // A console's cookie wants a live table kept up to date, or no longer.
    virtual void AddClientCollector(const std::string& table, int32_t cookie) = 0;
    virtual void RemoveClientCollector(CDBThread& database, const std::string& table, int32_t cookie) = 0;
    // A terminal monitor wants the table's rows of this server refreshed, or no longer; counted.
    virtual void AddCollector(const std::string& table) = 0;
    virtual void RemoveCollector(const std::string& table) = 0;
};

// The terminal-server monitors.
class ITermServMonitorMgr
{
public:
    virtual ~ITermServMonitorMgr() = default;
    virtual void StartMonitor(int64_t serverId, const TermServIdentity& identity) = 0;
    // Marks the monitor removed, not to be restarted, asks it to stop; its name.
    virtual std::string StopMonitor(int64_t serverId) = 0;
    // The monitor stops and housekeeping starts it again with its new identity.
    virtual void RestartMonitor(int64_t serverId) = 0;
    virtual bool IsRestartPending() = 0;
    virtual void ClearRestartPending() = 0;
    // Restarts finished monitors that wait for it, ends stuck ones; how many still wait.
    virtual int CheckMonitors() = 0;
    // The running monitor (not stopping, not finished), or null.
    virtual std::shared_ptr<ITermServMonitor> FindMonitorById(int64_t serverId) = 0;
    // Names compared without regard to case.
    virtual std::shared_ptr<ITermServMonitor> FindMonitorByName(const std::string& name) = 0;
    virtual void StopAll() = 0;
    virtual int CountRunning() = 0;
    // Queue a command (code, value, text) on the running monitor of that server (name without
    // regard to case, or id) unless it is stopping; true when a running monitor took it.
    virtual bool SendCommandByName(const std::string& serverName, int code, int32_t value, const std::string& text) = 0;
    virtual bool SendCommandById(int64_t serverId, int code, int32_t value, const std::string& text) = 0;
    // Queues the command on every running monitor, for the sessions whose client name is the
    // given one; true when at least one monitor took it.
    virtual bool SendCommandToAll(const std::string& clientName, int code, const std::string& text) = 0;
};

// Monitors that are never started: starting one only logs, and no command is taken; recorders in
// tests derive from it.
class CTermServMonitorsStandIn : public ITermServMonitorMgr
{
public:
    void StartMonitor(int64_t serverId, const TermServIdentity& identity) override;
    std::string StopMonitor(int64_t) override { return {}; }
    void RestartMonitor(int64_t) override {}
    bool IsRestartPending() override { return false; }
    void ClearRestartPending() override {}
    int CheckMonitors() override { return 0; }
    std::shared_ptr<ITermServMonitor> FindMonitorById(int64_t) override { return nullptr; }
    std::shared_ptr<ITermServMonitor> FindMonitorByName(const std::string&) override { return nullptr; }
    void StopAll() override {}
    int CountRunning() override { return 0; }
    bool SendCommandByName(const std::string& serverName, int code, int32_t value, const std::string& text) override;
    bool SendCommandById(int64_t serverId, int code, int32_t value, const std::string& text) override;
    bool SendCommandToAll(const std::string& clientName, int code, const std::string& text) override;
};

// The links to the partner server; a server without one is the lone master (SyncServices.h).
class ISyncManager
{
public:
    virtual ~ISyncManager() = default;
    virtual void StartThreads() = 0;
    virtual void StopAllThreads() = 0;
    virtual int CountRunningThreads() = 0;
    // The list of partner servers changed: the links are checked again.
    virtual void SetPeersChanged() = 0;
    // Housekeeping, every fifth pass while AutoSync is on.
    virtual void PeriodicCheck(CDBThread& database) = 0;
    // Every ready link tells its peer to refresh its tree.
    virtual void NotifyLinks() = 0;
    // The change rows to every running link, waiting until each has taken them.
    virtual void SendChangesToPeers(int databaseIndex, const CDataTable& changes) = 0;
    // A console's data request to the master; -1 without a master link.
    virtual int ForwardCollectData(const std::string& serverName, const std::string& table, int32_t cookie,
                                   bool add) = 0;
    // An incoming partner link on its connection thread until the session ends; a peer that is
    // not accepted is refused with a log line.
    virtual void RunIncomingLink(const ConnectionPeer& peer) = 0;
    // Consoles connected to the partner servers.
    virtual int GetPeerConsoleCount() = 0;
};

// The vCenter threads and their manager thread.
class IVMWareMgr
{
public:
    virtual ~IVMWareMgr() = default;
    virtual void Start(CDBThread& database) = 0;
    // Returns once the manager's thread has ended.
    virtual void Stop() = 0;
    virtual int CountRunningThreads() = 0;
    // 0x80000490 when no vCenter thread serves the id.
    virtual HRESULT RequestObjectData(int64_t serverId, CDataTable& request, CDataTable& result) = 0;
};

// A worker thread of the server core: the mail thread.
class IWorkerPart
{
public:
    virtual ~IWorkerPart() = default;
    virtual void Start() = 0;
    // Asks the thread to end and returns at once.
    virtual void Stop() = 0;
    // False once the thread has finished (housekeeping then starts it again).
    virtual bool IsRunning() = 0;
    // The BrevaneConfig row changed: the thread re-reads its settings.
    virtual void Reload() = 0;
};

// The scheduler thread (Scheduler.h).
class IScheduler
{
public:
    virtual ~IScheduler() = default;
    virtual void Start() = 0;
    // Asks the thread to end and returns at once.
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    // A ScheduledEvents row was inserted, updated or deleted by `user`: the scheduler records the
    // writer and reloads its events at once.
    virtual void EventChanged(int64_t id, const std::string& operation, const std::string& user) = 0;
};

// Check and repair of every terminal's rows.
class ITerminalIntegrity
{
public:
    virtual ~ITerminalIntegrity() = default;
    virtual void CheckTerminalIntegrity(CDBThread& database) = 0;
};

// The configuration file of earlier versions.
class IOldConfigImport
{
public:
    virtual ~IOldConfigImport() = default;
    virtual void Import(CDBThread& database, const std::string& path) = 0;
};

constexpr HRESULT kNoVCenterThread = static_cast<HRESULT>(0x80000490);

struct CServerParts
{
    std::unique_ptr<ITftpService> tftp;
    std::unique_ptr<IAuthListener> authListener;
    std::unique_ptr<ITermServMonitorMgr> monitors;
    std::unique_ptr<ISyncManager> sync;
    std::unique_ptr<IVMWareMgr> vmware;
    // The manager's own mail thread (MailThread.h), installed by the manager.
    std::unique_ptr<IWorkerPart> mail;
    // The manager's own scheduler (Scheduler.h), installed by the manager.
    std::unique_ptr<IScheduler> scheduler;
    std::unique_ptr<ITerminalIntegrity> integrity;
    std::unique_ptr<IOldConfigImport> import;
    std::unique_ptr<IConnectionSlots> connections;
    std::unique_ptr<IDisabledTerminalServers> disabledServers;
};

// Writes "<part> not available yet" once per part and process (category 0x02).
void LogNotAvailable(const char* part);

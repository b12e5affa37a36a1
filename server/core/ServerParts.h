#pragma once
// The parts of the server that other modules build, as the server manager starts, stops and counts
// them. Each begins as a stand-in that writes one "not available yet" line (category 0x02) and
// runs nothing; the module that builds the real part installs it in CBVDBMgr::Parts() before
// CBVDBMgr::Init. A part that starts no thread counts 0.
#include "platform/HResult.h"

#include <cstdint>
#include <memory>
#include <string>

class CDataTable;
class CDBThread;

// TFTP listener (UDP 4900).
class ITftpService
{
public:
    virtual ~ITftpService() = default;
    virtual void StartTftpThread(CDBThread& database, bool rereadSettings) = 0;
};

// TCP 2031 listener; when it starts it records the server's host name (ServerHostName.h).
class IAuthListener
{
public:
    virtual ~IAuthListener() = default;
    virtual void Start() = 0;
};

// Command codes the terminal-server monitors carry out.
constexpr int kMonitorSendMessage = 2;

// The terminal-server monitors.
class ITermServMonitorMgr
{
public:
    virtual ~ITermServMonitorMgr() = default;
    virtual void StopAll() = 0;
    virtual int CountRunning() = 0;
    // Queues the command on every running monitor, for the sessions whose client name is the
    // given one; nothing is reported back.
    virtual void SendCommandToAll(const std::string& clientName, int code, const std::string& text) = 0;
};

// The links to the partner server; a server without one is the lone master (SyncServices.h).
class ISyncManager
{
public:
    virtual ~ISyncManager() = default;
    virtual void StartThreads() = 0;
    virtual void StopAllThreads() = 0;
    virtual int CountRunningThreads() = 0;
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

// A worker thread of the server core: the mail thread, the scheduler.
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

// Report templates and query files of "ReportTemplates/".
class IReportRegistry
{
public:
    virtual ~IReportRegistry() = default;
    virtual void RegisterReports(CDBThread& database) = 0;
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
    // False while this build cannot import: a new database is then not created beside such a file.
    virtual bool IsAvailable() = 0;
    virtual void Import(CDBThread& database, const std::string& path) = 0;
};

constexpr HRESULT kNoVCenterThread = static_cast<HRESULT>(0x80000490);

struct CServerParts
{
    CServerParts();
    std::unique_ptr<ITftpService> tftp;
    std::unique_ptr<IAuthListener> authListener;
    std::unique_ptr<ITermServMonitorMgr> monitors;
    std::unique_ptr<ISyncManager> sync;
    std::unique_ptr<IVMWareMgr> vmware;
    // The manager's own mail thread (MailThread.h), installed by the manager.
    std::unique_ptr<IWorkerPart> mail;
    std::unique_ptr<IWorkerPart> scheduler;
    std::unique_ptr<IReportRegistry> reports;
    std::unique_ptr<ITerminalIntegrity> integrity;
    std::unique_ptr<IOldConfigImport> import;
};

// Writes "<part> not available yet" once per part and process (category 0x02).
void LogNotAvailable(const char* part);

#include "ServerParts.h"

#include "LogFile.h"
#include "TerminalIntegrityPart.h"
#include "TerminalListenerPart.h"
#include "Thread.h"

#include <mutex>
#include <set>
#include <string>

namespace {

class CTftpStandIn final : public ITftpService
{
public:
    void StartTftpThread(CDBThread&, bool) override { LogNotAvailable("TFTP listener"); }
};

class CMonitorsStandIn final : public ITermServMonitorMgr
{
public:
    void StopAll() override {}
    int CountRunning() override { return 0; }
    void SendCommandToAll(const std::string& clientName, int code, const std::string&) override
    {
        LogNotAvailable("Terminal-server monitors");
        GetLogFile().Log(LOG_COMMANDS, "Command %d for sessions of %s dropped\n", code, clientName.c_str());
    }
};

class CSyncStandIn final : public ISyncManager
{
public:
    void StartThreads() override { LogNotAvailable("Server synchronisation"); }
    void StopAllThreads() override {}
    int CountRunningThreads() override { return 0; }
};

// An idle manager thread without vCenter threads.
class CVMWareStandIn final : public IVMWareMgr
{
public:
    void Start(CDBThread&) override
    {
        LogNotAvailable("VMware integration");
        m_thread.Start(true);
    }
    void Stop() override { m_thread.Stop(0); }
    int CountRunningThreads() override { return 0; }
    HRESULT RequestObjectData(int64_t, CDataTable&, CDataTable&) override { return kNoVCenterThread; }

private:
    CThread m_thread;
};

class CWorkerStandIn final : public IWorkerPart
{
public:
    explicit CWorkerStandIn(const char* name) : m_name(name) {}
    void Start() override { LogNotAvailable(m_name); }
    void Stop() override {}
    bool IsRunning() override { return false; }
    void Reload() override {}

private:
    const char* m_name;
};

class CReportsStandIn final : public IReportRegistry
{
public:
    void RegisterReports(CDBThread&) override { LogNotAvailable("Report registration"); }
};

class CImportStandIn final : public IOldConfigImport
{
public:
    bool IsAvailable() override { return false; }
    void Import(CDBThread&, const std::string&) override { LogNotAvailable("Old configuration import"); }
};

}  // namespace

CServerParts::CServerParts()
    : tftp(std::make_unique<CTftpStandIn>()),
      authListener(MakeTerminalListener()),
      monitors(std::make_unique<CMonitorsStandIn>()),
      sync(std::make_unique<CSyncStandIn>()),
      vmware(std::make_unique<CVMWareStandIn>()),
      scheduler(std::make_unique<CWorkerStandIn>("Scheduler")),
      reports(std::make_unique<CReportsStandIn>()),
      integrity(std::make_unique<CTerminalIntegrityPart>()),
      import(std::make_unique<CImportStandIn>())
{
}

void LogNotAvailable(const char* part)
{
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard lock(mutex);
        if (!logged.insert(part).second) return;
    }
    GetLogFile().Log(LOG_THREADS, "%s not available yet\n", part);
}

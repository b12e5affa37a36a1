/*
 * Brings the databases, worker threads and listeners up in order and takes them down again. Init
 * opens the configuration database first, because the import, the table registrations and the
 * workers use it, and clears the starting flag once the threads run. StopThreads and
 * StartThreads(false) leave the databases and listeners alone, so the workers can be paused while
 * those keep running. Stop adds the listeners, a last backup and finally the databases. LoadTrees
 * replaces the shared trees under the manager's lock.
 */
#include "BVDBMgr.h"

#include "BrevaneQuery.h"
#include "CoreParts.h"
#include "EventLogWriter.h"
#include "GroupTrees.h"
#include "LogFile.h"
#include "MailThread.h"
#include "ModuleRegistration.h"
#include "ReportEnvironment.h"
#include "Scheduler.h"
#include "SecuredProcService.h"
#include "ServerHostName.h"
#include "ServerProcedureServices.h"
#include "TermServHostPart.h"
#include "TerminalServerMonitorMgr.h"
#include "TimeEx.h"
#include "VMWarePart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr std::chrono::milliseconds kStopPoll{2};

}  // namespace

std::atomic<bool>& StartingFlag()
{
    // A local static is built at the first call, so the flag already reads true for a caller that
    // runs before the manager exists.
    static std::atomic<bool> flag{true};
    return flag;
}

const char* const CBVDBMgr::kWatchedTables[14] = {
    "Terminals",    "Tree",          "UserTree",           "Users",           "CameraTree",
    "BrevaneConfig", "TerminalServerGroups", "TerminalServers", "CorvisklineServers", "ScheduledEvents",
    "BrevanePermissions", "UnknownUsers", "Reports",        "ReportQuery",
};

CBVDBMgr::CBVDBMgr()
    : TickCount([] {
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
          // The cast keeps the low 32 bits, so the tick starts again from 0 about every 49.7 days;
          // unsigned subtraction of two ticks still gives the right distance across that point.
          return uint32_t(ms.count());
      }),
      SteadyNow(&std::chrono::steady_clock::now),
      OleNow(&GetCurrentOleDate)
{
    InstallCoreParts(m_parts);
    StartingFlag() = true;
    m_parts.mail = std::make_unique<CMailThread>(m_configThread);
    // The folder is read when the scheduler calls this, not now: InstallDirectory is still empty
    // until Init reads it.
    m_parts.scheduler =
        std::make_unique<CScheduler>(m_configThread, [this] { return InstallDirectory + "ScheduledEventOwners"; });
    m_parts.vmware = std::make_unique<CVMWarePart>(*this);
    m_parts.monitors =
        std::make_unique<TerminalServerMonitorMgr>(std::make_shared<CTermServHostPart>(*this, m_configThread));
}

// The mail thread, the scheduler and the terminal-server monitors work on the configuration
// database thread, which ends before the parts do.
CBVDBMgr::~CBVDBMgr()
{
    m_parts.monitors.reset();
    // The services and the report environment set by Init refer to this manager and its history
    // thread, so both are withdrawn before those go.
    SetProcedureServices(nullptr);
    SetReportEnvironment({});
    m_parts.mail.reset();
    m_parts.scheduler.reset();
}

int CBVDBMgr::Lock(int timeoutMs)
{
    if (timeoutMs == INFINITE) {
        m_mutex.lock();
        return WAIT_OBJECT_0;
    }
    // After WAIT_TIMEOUT the lock is not held and must not be unlocked; after WAIT_OBJECT_0 each
    // Lock needs its own Unlock, also when one thread nests them.
    return m_mutex.try_lock_for(std::chrono::milliseconds(timeoutMs)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void CBVDBMgr::Unlock() { m_mutex.unlock(); }

bool CBVDBMgr::Init(const std::string& configPath, const std::string& historyPath)
{
    m_configPath = configPath;
    m_historyPath = historyPath;
    ReadInstallDirectory();
    m_files = std::make_unique<CServerFiles>(InstallDirectory, m_configThread);
    m_files->SetServerManager(this);
    m_files->SetInstallEventHook([this](const std::string& name, const std::string& text) { RaiseEvent(m_configThread, name, text); });
    // The check is stored and runs later, so it tests m_files itself at each call.
    SetModuleRegistrationCheck([this] { return m_files && m_files->ModulesRegistered(); });
    SetReportEnvironment({InstallDirectory, &m_historyThread, {}});
    SetProcedureServices(std::make_shared<CServerProcedureServices>(*this));

    if (OpenConfigDB(m_configThread, "") != 0) {
        WriteEventLog(EVENTLOG_ERROR_TYPE, "Failed to load configuration database");
        // m_configDB has not been set yet, so GetConfigDB stays null after a failed start.
        StopDatabases();
        return false;
    }
    m_configDB = &m_configThread;
    CDBThread& database = m_configThread;
    // Scripts reach the procedures through "StoredProc" from now on.
    InstallStoredProcedures(database);
    // The start-up writes of OpenConfigDB end in one change notification.
    database.DeferChangeNotify(true);

    m_historyThread.SetDatabaseFile(m_historyPath);
    m_historyThread.StartThread();

    if (TakeOldConfigImportStep(database)) m_parts.import->Import(database, InstallDirectory + "Corviskline.cfg");
    BackupConfigDB();
    m_mainThreadId = gettid();
    RegisterTableListeners();

    m_mainQueue = CMessageQueue::ForThread(m_mainThreadId);
    // The timer belongs to the queue of the thread that runs Init; without a queue no timer is set
    // and the call below is the only pass made here.
    if (m_mainQueue) m_mainQueue->SetTimer(kHousekeepingTimer, 1000);
    Housekeeping();

    // The results are ignored because the folder exists already on every start but the first.
    mkdir((InstallDirectory + "Reports").c_str(), 0755);
    mkdir((InstallDirectory + "ReportTemplates").c_str(), 0755);
    // The load rows are prepared before StartThreads starts the terminal-server monitors.
    InitEvenloadLoad(database);
    std::string firmwareError;
    m_files->LoadFirmware(InstallDirectory + "firmware.vyx", database, firmwareError);
    StartThreads(true);
    m_heapTrim = std::make_unique<CHeapTrim>();
    ReadLogTimes();
    // Table changes are acted on only from here, after the threads have been started.
    StartingFlag() = false;
    RaiseEvent(m_configThread, "BREVANESTARTSTOPEVENT", "Brevane service started");

    const std::string hostName = GetServerHostName();
    CBrevaneQuery query;
    query.SetTable("ServerProperties", CConstructSql::StatementInsert);
    query.AddValueString("Property", "BrevaneHostName", true);
    query.AddValueString("Value", hostName.empty() ? "localhost" : hostName, true);
    query.Execute(database);
    return true;
}

void CBVDBMgr::StartThreads(bool withListeners)
{
    CLogFile& log = GetLogFile();
    // StopThreads does not stop these two listeners, so a restart after it passes false; true
    // would start them a second time.
    if (withListeners) {
        log.Log(LOG_THREADS, "Starting TFTP thread\n");
        m_parts.tftp->StartTftpThread(m_configThread, true);
        log.Log(LOG_THREADS, "Starting auth Listen thread\n");
        m_parts.authListener->Start();
    }
    log.Log(LOG_THREADS, "Starting Terminal Server threads\n");
    StartTerminalServerMonitors();
    log.Log(LOG_THREADS, "Starting mail thread\n");
    m_parts.mail->Start();
    log.Log(LOG_THREADS, "Starting scheduler\n");
    m_parts.scheduler->Start();
    log.Log(LOG_THREADS, "Starting sync threads\n");
    StartSync();
    log.Log(LOG_THREADS, "Starting vmware threads\n");
    m_parts.vmware->Start(m_configThread);
}

void CBVDBMgr::StopThreads(bool withSync)
{
    CLogFile& log = GetLogFile();
    log.Log(LOG_THREADS, "Stopping Terminal Server threads\n");
    // Stopping here does not mean every thread has ended: WaitForStoppedThreads waits for the
    // rest.
    m_parts.monitors->StopAll();
    if (withSync) {
        log.Log(LOG_THREADS, "Stopping sync threads\n");
        m_parts.sync->StopAllThreads();
    }
    log.Log(LOG_THREADS, "Stopping mail thread\n");
    m_parts.mail->Stop();
    log.Log(LOG_THREADS, "Stopping scheduler thread\n");
    m_parts.scheduler->Stop();
    log.Log(LOG_THREADS, "Stopping vmware threads\n");
    m_parts.vmware->Stop();
}

int CBVDBMgr::CountStoppingThreads()
{
    // Sync threads are left out, since StopThreads(false) keeps them running. Two monitors, a
    // running mail thread, an ended scheduler and no vmware thread give 3.
    return m_parts.monitors->CountRunning() + (m_parts.mail->IsRunning() ? 1 : 0) +
           (m_parts.scheduler->IsRunning() ? 1 : 0) + m_parts.vmware->CountRunningThreads();
}

void CBVDBMgr::WaitForStoppedThreads(std::chrono::milliseconds bound)
{
    // Returns when the count reaches 0 or the bound has passed, without telling which; a bound of
    // 0 returns without sleeping. The steady clock keeps a change of the system time from
    // stretching the wait.
    const auto until = std::chrono::steady_clock::now() + bound;
    while (CountStoppingThreads() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kStopPoll);
}

void CBVDBMgr::Stop()
{
    m_heapTrim.reset();
    if (m_mainQueue) m_mainQueue->KillTimer(kHousekeepingTimer);
    // Raised before the threads stop, while the configuration database that its mail is queued on
    // is still open.
    RaiseEvent(m_configThread, "BREVANESTARTSTOPEVENT", "Brevane service stopped");
    StopThreads(true);
    // Joined here, not by the static destructors: those free what the listener's thread built.
    m_parts.authListener->Stop();
    m_parts.tftp->Stop();
    UnregisterTableListeners();
    if (m_mainQueue) m_mainQueue->Send(WM_CLOSE, 0, 0);
    BackupConfigDB();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The databases close last, because the event, the workers and the backup above still use
    // them.
    StopDatabases();
}

void CBVDBMgr::StopDatabases()
{
    m_historyThread.Stop(0);
    m_configThread.Stop(0);
}

int CBVDBMgr::CountRunningThreads()
{
    // Adds what CountStoppingThreads leaves out: the two database threads and the sync threads.
    // The TFTP and auth listeners are not counted.
    return CountStoppingThreads() + (m_configThread.IsRunning() ? 1 : 0) + (m_historyThread.IsRunning() ? 1 : 0) +
           m_parts.sync->CountRunningThreads();
}

void CBVDBMgr::LoadTrees(CDBThread& database)
{
    CDataTable terminals, users, cameras;
    CBrevaneQuery query;
    query.SetSql("Select * from tree");
    query.ExecuteInto(database, terminals);
    query.SetSql("Select * from usertree");
    query.ExecuteInto(database, users);
    query.SetSql("Select * from cameratree");
    query.ExecuteInto(database, cameras);

    // The queries have finished before the lock is taken, so no reader of the trees waits for the
    // database. Clearing and building all three in one hold keeps readers from seeing an empty
    // tree or a mix of old and new ones.
    Lock(INFINITE);
    TerminalTree.Clear();
    TerminalTree.Build(terminals, "ParentId", "TerminalId");
    UserTree.Clear();
    UserTree.Build(users, "ParentId", "UserId");
    CameraTree.Clear();
    CameraTree.Build(cameras, "ParentId", "CameraId");
    Unlock();
    // Uses the same three query results after the lock is released, so the group trees match the
    // trees just built.
    GetServerGroupTrees().Rebuild(terminals, users, cameras);
}

HRESULT CBVDBMgr::RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result)
{
    return m_parts.vmware->RequestObjectData(serverId, request, result);
}

CBVDBMgr& GetBVDBMgr()
{
    // Built at the first call, and the language makes other threads that call meanwhile wait until
    // the constructor is done.
    static CBVDBMgr manager;
    return manager;
}

CDBThread* GetConfigDBThread() { return GetBVDBMgr().GetConfigDB(); }

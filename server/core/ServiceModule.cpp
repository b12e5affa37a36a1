/*
 * Runs the server process from its command line to its exit code. WinMain either registers or
 * unregisters the service and returns, or sets up the stop signals and calls Run, which starts the
 * parts in order and then serves the queue on the main thread. A stop request enters through
 * Handler, which sets atomic flags and starts the stop sequence on its own thread. That thread
 * waits for the start to finish, wakes the main loop and stops the server manager, while the loop
 * counts the worker threads still running. m_stateMutex guards the start state and the stop
 * thread.
 */
#include "ServiceModule.h"

#include "BVDBMgr.h"
#include "BrevaneWindow.h"
#include "CallerPermissions.h"
#include "CommandLine.h"
#include "DBChangedData.h"
#include "DebugOutput.h"
#include "EventLogWriter.h"
#include "FileHelpers.h"
#include "LogFile.h"
#include "SecurityGroupsSwitch.h"
#include "ServerStop.h"
#include "ServiceNotify.h"
#include "ServiceRegistration.h"
#include "StopSignals.h"
#include "platform/Settings.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

// Posted to wake the main loop at a stop request.
constexpr UINT WM_NULL = 0;
// How much longer systemd is asked to wait on each turn of the stop wait.
constexpr const char* kExtendStopTimeout = "EXTEND_TIMEOUT_USEC=5000000";

// A plain tick count, so that the time of the stop request fits in an atomic; StopPendingTurn
// turns the difference back into a duration.
std::chrono::steady_clock::rep SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::string CurrentFolder()
{
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

// syslog ends each entry itself.
void WriteDebugLineToSyslog(const std::string& line)
{
    WriteSystemDebugLog(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
}

}  // namespace

CServiceModule& GetServiceModule()
{
    static CServiceModule module;
    return module;
}

int CServiceModule::WinMain(const std::vector<std::string>& args)
{
    const CommandLine line = ParseCommandLine(args);
    if (!line.error.empty()) {
        std::fprintf(stderr, "brevane: %s\n", line.error.c_str());
        return 2;
    }
    if (!line.configPath.empty()) {
        std::error_code error;
        // Made absolute at once, so that the path keeps its meaning whatever the current folder is
        // later.
        SetSettingsPath(std::filesystem::absolute(line.configPath, error).string());
    }
    // The registration switches return here, before log writers or signals are set up. RegServer
    // rewrites a unit file that differs; Register leaves one that exists.
    switch (line.action) {
    case ServiceSwitch::RegServer: return RegisterServer(line.unitDir, false, line.systemPrefix);
    case ServiceSwitch::Register: return RegisterServer(line.unitDir, true, line.systemPrefix);
    case ServiceSwitch::UnregServer: return UnregisterServer(line.unitDir);
    case ServiceSwitch::Service: m_serviceMode = true; break;
    case ServiceSwitch::None: m_serviceMode = false; break;
    }
    // The entries of the boot, file and other parts reach this server's event log.
    SetEventLogWriter(WriteEventLog);
    if (m_serviceMode) SetDebugOutputWriter(WriteDebugLineToSyslog);
    // Before any other thread starts, so that every thread leaves the signals to this one.
    int exitCode = 1;
    {
        CStopSignals signals([this] { Handler(SERVICE_CONTROL_STOP); });
        if (signals.IsValid()) exitCode = Run();
        else LogEvent(EVENTLOG_ERROR_TYPE, "The stop signals cannot be received");
    }
    // Run joins the sequence only on its normal way out. After a failed start a stop request may
    // have left the thread behind, and destroying a joinable std::thread would end the process.
    JoinStopSequence();
    return exitCode;
}

void CServiceModule::LogEvent(int type, const std::string& text)
{
    if (m_serviceMode) {
        WriteSystemEventLog(type, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    DebugOutputLine("EventLog : " + text + "\n");
}

void CServiceModule::LogEventFormat(int type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatEventText(format, args);
    va_end(args);
    LogEvent(type, text);
}

// The first read fixes the install folder and database paths for the whole run; later reads, made
// when the settings change, touch only the log settings and the security switch.
void CServiceModule::ReadSettings(bool first)
{
    if (first) {
        const std::string path = GetSettingsPath();
        std::string folder = GetSettingString("Install Directory", "");
        if (folder.empty()) {
            folder = CurrentFolder();
            LogEventFormat(EVENTLOG_WARNING_TYPE,
                           FileExists(path) ? "\"Install Directory\" is not set in %s; the install folder is %s"
                                            : "The settings file %s was not found; the install folder is %s",
                           path.c_str(), folder.c_str());
        }
        std::error_code error;
        folder = std::filesystem::absolute(folder, error).string();
        // The file names are appended directly, so the slash is needed: "/srv/brevane" becomes
        // "/srv/brevane/" and then "/srv/brevane/Corviskline.db".
        if (folder.back() != '/') folder += '/';
        m_installDirectory = folder;
        m_configDBPath = folder + "Corviskline.db";
        m_historyDBPath = folder + "CKHistory.db";
        m_lastSecurityText.clear();
    }

    if (!ApplyServerLogSettings(GetLogFile(), m_installDirectory))
        LogEventFormat(EVENTLOG_WARNING_TYPE, "\"LogOutput\" = %s is no number; the log categories stay 0x%x",
                       GetSettingString("LogOutput", "").c_str(), GetLogFile().GetEnabledMask());

    const std::string security = GetSettingString("EnableSecurityGroups", "");
    // Comparing the text keeps a change elsewhere in the settings from repeating the messages
    // below. An unset value equals the cleared text of the first read, so the switch then stays as
    // it is.
    if (security != m_lastSecurityText) {
        m_lastSecurityText = security;
        // Off is "NO" in any case, or a value read as the number 0. The default of 1 keeps an
        // unset value from counting as off.
        const bool off = strcasecmp(security.c_str(), "NO") == 0 || GetSettingInt("EnableSecurityGroups", 1) == 0;
        // The switch works one way while the server runs: turning the groups off takes effect at
        // once, turning them on is only logged until the next start.
        if (off && SecurityGroupsEnabled()) {
            SetSecurityGroupsEnabled(false);
            LogEvent(EVENTLOG_WARNING_TYPE, "Security groups are off (\"EnableSecurityGroups\"): every caller has all rights");
        } else if (!off && !SecurityGroupsEnabled()) {
            LogEvent(EVENTLOG_INFORMATION_TYPE,
                     "Security groups stay off until Brevane is started again (\"EnableSecurityGroups\")");
        }
    }
}

void CServiceModule::OnRegistryChanged(const WaitHandle&, void* parameter)
{
    auto* module = static_cast<CServiceModule*>(parameter);
    if (module->m_settingsWatch->Consume()) module->ReadSettings(false);
}

// The steps build on each other, so each failure closes what was started before it and returns 1.
int CServiceModule::Run()
{
    // Defaults in place of settings that exist but cannot be read would run a server nobody set up.
    if (const std::string error = SettingsFileError(); !error.empty()) {
        LogEventFormat(EVENTLOG_ERROR_TYPE, "The settings file %s cannot be read: %s", GetSettingsPath().c_str(),
                       error.c_str());
        // Every failing way out has to set this state: a stop sequence waits until the start is
        // over, and without it the join in WinMain would not return.
        SetInitState(InitState::Failed);
        return 1;
    }
    m_settingsWatch = std::make_unique<CSettingsWatch>();
    m_eventManager = std::make_unique<CEventManagerThread>();
    if (m_settingsWatch->IsValid())
        m_eventManager->AddHandle(WaitHandle{m_settingsWatch->GetFd(), false}, &OnRegistryChanged, this);
    m_eventManager->Start(true);

    ReadSettings(true);
    m_mainThreadId = gettid();

    if (!StartConsolePort()) {
        SetInitState(InitState::Failed);
        m_eventManager.reset();
        return 1;
    }
    m_window = CMessageQueue::Create([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return HiddenWndProc(message, wParam, lParam);
    });
    if (!m_window) {
        LogEvent(EVENTLOG_ERROR_TYPE, "Failed to initialize Brevane");
        m_rpcServer->Stop();
        SetInitState(InitState::Failed);
        m_eventManager.reset();
        return 1;
    }
    // The window is published before the object and the server manager start, so that what they
    // post has a queue to go to.
    SetBrevaneWindow(m_window);
    m_brevane->FinalConstruct();

    if (!GetBVDBMgr().Init(m_configDBPath, m_historyDBPath)) {
        LogEvent(EVENTLOG_ERROR_TYPE, "Failed to initialize Brevane");
        SetBrevaneWindow(nullptr);
        m_window->Close();
        m_rpcServer->Stop();
        SetInitState(InitState::Failed);
        m_eventManager.reset();
        return 1;
    }
    // The databases are handed over only now, because Init has to succeed first.
    m_brevane->SetDatabases(GetBVDBMgr().GetConfigDB(), &GetBVDBMgr().GetHistoryDB());
    // Said once the start has succeeded: a start that failed says only why.
    LogEvent(EVENTLOG_INFORMATION_TYPE, "Brevane Started");
    GetLogFile().Log(LOG_THREADS, "Brevane service started\n");
    // From here a stop request that came during the start goes ahead, as its thread waits for this
    // state.
    SetInitState(InitState::Running);
    if (m_serviceMode) NotifyServiceManager("READY=1");

    MSG msg;
    // The stop check runs only after a message has been taken, so a stop needs messages to make
    // progress: the stop sequence posts one, and the timer set by StopPendingTurn brings the rest.
    while (m_window->GetMessage(msg)) {
        PumpMessage(msg);
        if (m_stopRequested && StopPendingTurn()) m_window->PostQuitMessage(0);
    }
    m_window->KillTimer(kStopWakeTimer);
    // A stop sequence still running after the time limit finds the queue closed and goes on.
    m_window->Close();
    // The sequence uses the window and the server manager, so it has to end before the parts are
    // taken down.
    JoinStopSequence();
    m_rpcServer->Stop();
    // The object may hold a statement of the server manager's database threads: it goes first.
    m_rpcServer.reset();
    // This pointer does not own the object, which m_brevane destroys on the next line.
    m_object = nullptr;
    m_brevane.reset();
    m_eventManager.reset();
    return 0;
}

bool CServiceModule::StartConsolePort()
{
    m_brevane = std::make_unique<CBrevane>(StartingFlag(), GetBrevaneSecurity());
    m_rpcServer = std::make_unique<CRpcServer>(*m_brevane, m_brevane->GetEventSinks());
    std::string error;
    const CRpcServerOptions options = ReadRpcServerOptions(m_installDirectory);
    if (!m_rpcServer->Start(options, error)) {
        LogEventFormat(EVENTLOG_ERROR_TYPE, "Console RPC not started: %s", error.c_str());
        return false;
    }
    // The port is asked of the running server rather than taken from the options.
    LogEventFormat(EVENTLOG_INFORMATION_TYPE, "Console RPC listening on %s port %d", options.bindAddress.c_str(),
                   m_rpcServer->GetPort());
    return true;
}

// Three kinds of message go straight to the server manager; the rest reach HiddenWndProc through
// DispatchMessage.
void CServiceModule::PumpMessage(const MSG& msg)
{
    if (msg.message == WM_TABLE_CHANGED) {
        // The message carries ownership of the record, so it is freed here once the manager has
        // handled it.
        const std::unique_ptr<dbchanged_data> change(reinterpret_cast<dbchanged_data*>(msg.lParam));
        if (change) GetBVDBMgr().OnTableChanged(*change);
        return;
    }
    if (msg.message == WM_TIMER && msg.wParam == kHousekeepingTimer) {
        GetBVDBMgr().Housekeeping();
        return;
    }
    if (msg.message == WM_GROUP_TREES_CHANGED) {
        GetBVDBMgr().RebuildGroupTrees();
        return;
    }
    // The fetch that follows takes every change committed so far: the same database's notices
    // still queued would each cost the database thread an empty fetch.
    if (msg.message == WM_DATABASE_CHANGED) m_window->DiscardPosted(msg);
    m_window->DispatchMessage(msg);
}

// m_object is null until WM_OBJECT_CREATED arrives; until then, messages meant for the object are
// dropped, and a change table is still freed.
LRESULT CServiceModule::HiddenWndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DATABASE_CHANGED:
        if (m_object) m_object->TriggerDBChanged(int(wParam));
        return 0;
    case WM_REFRESH_CONSOLES:
        if (m_object) m_object->RefreshConsoles();
        return 0;
    case WM_REMOTE_CHANGES: {
        // The change table belongs to the message.
        const std::unique_ptr<CDataTable> changes(reinterpret_cast<CDataTable*>(lParam));
        if (m_object && changes) m_object->TriggerRemoteDBChanged(int(wParam), *changes);
        return 0;
    }
    case WM_CONNECTION_COUNT:
        // Live consoles, not the object's slot count, so monitors stop fast polling when the last
        // console has gone.
        GetBVDBMgr().ConsoleConnectionCount = m_object ? m_object->GetConsoleCount() : 0;
        return 0;
    case WM_OBJECT_CREATED:
        m_object = reinterpret_cast<CBrevane*>(lParam);
        return 0;
    case WM_CLOSE:
        if (m_object) m_object->OnWindowClose();
        // The queue stays open for the stop wait; nobody posts to "BrevaneWindow" any more.
        SetBrevaneWindow(nullptr);
        return 0;
    default: return 0;
    }
}

bool CServiceModule::StopPendingTurn()
{
    // The timer brings a message every second. Without it the loop could sleep in GetMessage after
    // the last worker had ended and not count again.
    if (!m_wakeTimerSet) {
        m_window->SetTimer(kStopWakeTimer, 1000);
        m_wakeTimerSet = true;
    }
    if (m_serviceMode) NotifyServiceManager(kExtendStopTimeout);
    int running = GetBVDBMgr().CountRunningThreads();
    const auto since = std::chrono::steady_clock::duration(SteadyNow() - m_stopTime.load());
    // Past the limit the threads are treated as gone. With a stop at 0 s and one thread hanging,
    // the turn at 14 s waits on and the one at 16 s ends the loop. A further stop request restarts
    // the time.
    if (since > kStopWaitLimit) running = 0;
    if (running != 0) return false;
    LogEvent(EVENTLOG_INFORMATION_TYPE, "Brevane stopped");
    GetLogFile().Log(LOG_THREADS, "Brevane service stopped\n");
    return true;
}

void CServiceModule::Handler(int control)
{
    if (control != SERVICE_CONTROL_STOP) {
        LogEvent(EVENTLOG_ERROR_TYPE, "Bad service request");
        return;
    }
    // Stored before m_stopRequested is set: a loop that saw the flag with the time still 0 would
    // take the limit as passed and stop waiting at once.
    m_stopTime = SteadyNow();
    if (m_serviceMode) NotifyServiceManager("STOPPING=1");
    m_stopRequested = true;
    // Only the request that finds the flag unset starts a sequence; assigning to a std::thread
    // that is still joinable would end the process.
    if (ServerStopFlag().exchange(true)) return;
    std::lock_guard lock(m_stateMutex);
    m_stopSequence = std::thread([this] { RunStopSequence(); });
}

void CServiceModule::JoinStopSequence()
{
    // The thread is moved out under the lock but joined without it, because RunStopSequence takes
    // the same mutex and would otherwise wait forever. A second call finds nothing to join.
    std::thread sequence;
    {
        std::lock_guard lock(m_stateMutex);
        sequence = std::move(m_stopSequence);
    }
    if (sequence.joinable()) sequence.join();
}

void CServiceModule::RunStopSequence()
{
    {
        // A stop request during the start is carried out once the start has finished.
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(lock, [this] { return m_initState != InitState::Starting; });
        // After a failed start Run does its own cleaning up, so nothing is left to stop.
        if (m_initState != InitState::Running) return;
    }
    // The message itself does nothing; it gets the main loop out of GetMessage so that it sees the
    // stop request.
    if (m_window) m_window->Post(WM_NULL, 0, 0);
    GetBVDBMgr().Stop();
}

void CServiceModule::SetInitState(InitState state)
{
    {
        std::lock_guard lock(m_stateMutex);
        m_initState = state;
    }
    // The state was changed under the mutex, so a waiting thread cannot miss it between its check
    // and its sleep.
    m_stateChanged.notify_all();
}

#pragma once
// The Brevane process shell: reads the command line and registers or unregisters the service, or
// runs the server, under systemd ("-Service") or in the foreground. Run reads the settings and
// keeps watching them, creates the main thread's queue "BrevaneWindow", starts the server manager
// and serves the queue until the stop sequence has finished. One instance (GetServiceModule).
#include "Brevane.h"
#include "EventManagerThread.h"
#include "RpcServer.h"
#include "platform/MessageQueue.h"
#include "platform/SettingsWatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The messages of "BrevaneWindow" besides the database's WM_USER+101.
constexpr UINT WM_REFRESH_CONSOLES = WM_USER + 102;
constexpr UINT WM_CONNECTION_COUNT = WM_USER + 103;
constexpr UINT WM_REMOTE_CHANGES = WM_USER + 104;
constexpr UINT WM_OBJECT_CREATED = WM_USER + 106;
// Control code of the stop request.
constexpr int SERVICE_CONTROL_STOP = 1;
// After the latest stop request the main loop stops waiting for worker threads.
constexpr std::chrono::seconds kStopWaitLimit{15};

class CServiceModule
{
public:
    CServiceModule() = default;
    CServiceModule(const CServiceModule&) = delete;
    CServiceModule& operator=(const CServiceModule&) = delete;

    // The program: the exit code.
    int WinMain(const std::vector<std::string>& args);
    // The server in service or foreground mode, on the calling (main) thread, until it has
    // stopped: 0, or 1 when it could not start.
    int Run();
    // The stop request (SIGTERM, SIGINT), on the signal thread.
    void Handler(int control);

    // Syslog in service mode, standard output otherwise.
    void LogEvent(int type, const std::string& text);
    void LogEventFormat(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The install folder, database paths, log settings and security switch; on the first read also
    // the paths, later only what may change while the server runs.
    void ReadSettings(bool first);

    bool IsServiceMode() const { return m_serviceMode; }
    void SetServiceMode(bool service) { m_serviceMode = service; }
    const std::string& GetInstallDirectory() const { return m_installDirectory; }

private:
    enum class InitState { Starting, Running, Failed };

    static void OnRegistryChanged(const WaitHandle& handle, void* parameter);
    // The server object and its console port; false, with an event-log error, when the port
    // cannot be opened.
    bool StartConsolePort();
    LRESULT HiddenWndProc(UINT message, WPARAM wParam, LPARAM lParam);
    void PumpMessage(const MSG& msg);
    // One turn of the stop wait: true when the loop may end.
    bool StopPendingTurn();
    void SetInitState(InitState state);
    // The stop sequence, on a thread of its own once the start has finished.
    void RunStopSequence();
    void JoinStopSequence();

    std::atomic<bool> m_serviceMode{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<std::chrono::steady_clock::rep> m_stopTime{0};
    pid_t m_mainThreadId = 0;
    std::string m_installDirectory;
    std::string m_configDBPath;
    std::string m_historyDBPath;
    std::string m_lastSecurityText;
    std::unique_ptr<CSettingsWatch> m_settingsWatch;
    std::unique_ptr<CEventManagerThread> m_eventManager;
    // The server object exists from the start, so that it serves consoles and the server's own
    // listeners alike; the window learns of it through WM_OBJECT_CREATED.
    std::unique_ptr<CBrevane> m_brevane;
    std::unique_ptr<CRpcServer> m_rpcServer;
    CBrevane* m_object = nullptr;
    std::shared_ptr<CMessageQueue> m_window;
    bool m_wakeTimerSet = false;

    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    InitState m_initState = InitState::Starting;
    std::thread m_stopSequence;
};

CServiceModule& GetServiceModule();

#pragma once
// The one thread that delivers the EmailMessages queue. On the synchronisation master it reads
// every queued row once a pass, sends each through the SMTP client on one connection, and deletes
// a row only when its mail was accepted; the queue is dropped while "SMTPServer" is empty. Other
// servers idle. The mail server and the default sender and recipients come from BrevaneConfig;
// the port and time limit from the settings "SMTPPort" (25) and "SMTPTimeout" (60 seconds).
#include "ServerParts.h"
#include "ThreadHandle.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CDBThread;
class CMailMessage;
class CSMTP;

class CMailThread final : public IWorkerPart
{
public:
    // Makes the thread: CThreadHandle::Launch unless a test gives another.
    using Launcher = std::function<std::shared_ptr<CThreadHandle>(std::function<int()> body, int* error)>;

    explicit CMailThread(CDBThread& database);
    // Stops the thread and waits for it.
    ~CMailThread() override;
    CMailThread(const CMailThread&) = delete;
    CMailThread& operator=(const CMailThread&) = delete;

    // Starts the thread unless one runs; when none can be made, an event-log error and the
    // finished flag, so that housekeeping tries again.
    void Start() override;
    void Stop() override;
    bool IsRunning() override { return !m_finished.load(); }
    void Reload() override { m_reload = true; }

    // Sleeps the whole seconds of the time; false as soon as a stop is asked for.
    bool Wait(int milliseconds);
    // "SMTPServer", "SMTPReturnPath" and "EmailAddresses"; kept as they were when no row came.
    void LoadSettings();

    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    // The pause between delivery passes on the master, and the idle pause elsewhere.
    void SetIntervals(int passMs, int idleMs);

private:
    int ThreadProc();
    bool StopRequested() const;
    // One pass over the queue on the master.
    void DeliverQueue(CSMTP& client, CMailMessage& message);
    void DropQueue();
    void DeleteMail(int64_t id);

    CDBThread& m_database;
    Launcher m_launcher;
    std::mutex m_mutex;
    std::shared_ptr<CThreadHandle> m_handle;
    std::atomic<bool> m_stop{false};
    // Set when no thread runs: before the first start, after a failed start and at the thread's end.
    std::atomic<bool> m_finished{true};
    std::atomic<bool> m_reload{false};
    // Set by Stop, so that a wait ends at once.
    CEvent m_wake{true};
    std::atomic<int> m_passMs{10000};
    std::atomic<int> m_idleMs{1000};
    // Written and read by the thread only.
    std::string m_server;
    std::string m_returnPath;
    std::string m_addresses;
    // Mails refused for every recipient for good (5xx), by id, with their addresses and subject so
    // that a new row taking a deleted one's id is not mistaken for it. They stay queued untried.
    std::map<int64_t, std::string> m_refusedMail;
};

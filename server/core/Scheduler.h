#pragma once
// The scheduler: one thread that runs the rows of ScheduledEvents at their times. It keeps the next
// run of every event in EventTime and sleeps until the earliest is due, never more than 600 s at a
// time, woken at once by a change of the table. Only the synchronisation master runs events (the
// SQL text, then the stored procedure); every server reschedules a repeating event after its time
// and deletes a one-shot one. A reload keeps the next run of every event whose schedule did not
// change. An event runs as the account that last wrote its row, with that
// account's present rights; a row of no known writer runs as the server itself.
#include "DataTable.h"
#include "EventSchedule.h"
#include "ScheduledEventOwners.h"
#include "ScheduledProcedureRunner.h"
#include "ServerParts.h"
#include "ThreadHandle.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CDBThread;

class CScheduler final : public IScheduler
{
public:
    // Seconds since 1970.
    using Clock = std::function<int64_t()>;
    // A steady millisecond count.
    using Tick = std::function<uint32_t()>;
    // Waits up to the time for the wake event; true when it was signalled.
    using PieceWait = std::function<bool(CEvent& wake, int milliseconds)>;

    // `ownerFile` names the owners' file; it is asked for once, at the first change or run.
    CScheduler(CDBThread& database, std::function<std::string()> ownerFile);
    // Stops the thread and waits for it.
    ~CScheduler() override;
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // Starts the thread unless one runs; one still stopping is waited for first.
    void Start() override;
    void Stop() override;
    bool IsRunning() override { return !m_stopped.load(); }
    void EventChanged(int64_t id, const std::string& operation, const std::string& user) override;

    // Set before Start.
    void SetClock(Clock now, Tick tick);
    void SetPieceWait(PieceWait wait);
    void SetProcedureRunner(std::unique_ptr<IScheduledProcedureRunner> runner);

private:
    int ThreadProc();
    void SchedulerLoop();
    bool StopRequested() const;
    // False as soon as a stop is asked for; true when the time passed or the thread was woken.
    bool Wait(int milliseconds);
    // The id of the earliest time row, -1 without one.
    int64_t FindNextEvent() const;
    void Reload();
    void ReloadIfPending();
    void SaveEventTimes();
    NextRun NextRunTime(int64_t eventRow, int64_t id);
    void RunEvent(int64_t id);
    void RunOnMaster(int64_t eventRow, int64_t id);
    void RunSql(int64_t id, const std::string& sql, const ScheduledRunAs& runAs);
    void RunProcedure(int64_t eventRow, int64_t id, const std::string& name, const ScheduledRunAs& runAs);
    void Reschedule(int64_t eventRow, int64_t id);
    void DropTime(int64_t id);
    void DeleteEvent(int64_t id);

    CDBThread& m_database;
    CScheduledEventOwners m_owners;
    std::unique_ptr<IScheduledProcedureRunner> m_runner;
    Clock m_now;
    Tick m_tick;
    PieceWait m_pieceWait;

    // The thread's own copies of ScheduledEvents and EventTime.
    CDataTable m_events;
    CDataTable m_times;
    // Events reported as having no next run, so that each is reported once.
    std::set<int64_t> m_reportedNoRun;
    int m_savePending = 0;
    bool m_saved = false;
    uint32_t m_lastSaveTick = 0;

    std::mutex m_mutex;
    std::shared_ptr<CThreadHandle> m_handle;
    std::atomic<bool> m_stopRequested{false};
    // Set when no thread runs: before the first start and when the thread has ended.
    std::atomic<bool> m_stopped{true};
    std::atomic<int> m_reloadCount{0};
    CEvent m_wake{false};
};

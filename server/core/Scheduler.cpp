#include "Scheduler.h"

#include "BrevaneQuery.h"
#include "CallerContext.h"
#include "CallerPermissions.h"
#include "DBThread.h"
#include "EventLog.h"
#include "LogFile.h"
#include "ServerStop.h"
#include "SyncServices.h"

#include <pwd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kLongestWaitMs = 600000;
constexpr int kWaitPieceMs = 60000;
constexpr uint32_t kSaveSpacingMs = 1000;

// The account of the name as it stands now; nothing once it has been removed.
std::optional<CCallerIdentity> FindAccount(const std::string& name)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return CCallerIdentity{name, found->pw_uid};
}

// In the log file and the event log, with the event's id.
void ReportFault(int64_t id, const std::string& text)
{
    GetLogFile().LogAlways("Scheduled event %lld: %s\n", static_cast<long long>(id), text.c_str());
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Scheduled event " + std::to_string(id) + ": " + text);
}

// Runs one step of an event, reporting whatever it throws.
template <typename Step>
void Guarded(int64_t id, const char* what, Step&& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        ReportFault(id, std::string(what) + " failed: " + error.what());
    } catch (...) {
        ReportFault(id, std::string(what) + " failed");
    }
}

// The next run the scheduler held for the event, when the event's schedule is still the one it was
// computed from.
std::optional<int64_t> KeptRunTime(const CDataTable& previousEvents, const CDataTable& previousTimes,
                                   const CDataTable& events, int64_t row, int64_t id)
{
    const int64_t previousRow = previousEvents.FindRowInt64("id", id);
    const int64_t timeRow = previousTimes.FindRowInt64("id", id);
    if (previousRow < 0 || timeRow < 0) return std::nullopt;
    if (!(ReadEventSchedule(previousEvents, previousRow) == ReadEventSchedule(events, row))) return std::nullopt;
    return previousTimes.GetInt64(timeRow, "EventTime");
}

bool Select(CDBThread& database, const char* sql, CDataTable& rows)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    const int rc = query.ExecuteInto(database, rows);
    if (rc != 0) GetLogFile().LogAlways("The scheduler could not read its events: %d (%s)\n", rc, sql);
    return rc == 0;
}

}  // namespace

CScheduler::CScheduler(CDBThread& database, std::function<std::string()> ownerFile)
    : m_database(database),
      m_owners(std::move(ownerFile)),
      m_runner(MakeScheduledProcedureRunner()),
      m_now([] { return static_cast<int64_t>(std::time(nullptr)); }),
      m_tick([] {
          return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count());
      }),
      m_pieceWait([](CEvent& wake, int milliseconds) { return wake.Wait(milliseconds) == WAIT_OBJECT_0; })
{
}

CScheduler::~CScheduler()
{
    Stop();
    std::lock_guard lock(m_mutex);
    m_handle.reset();
}

void CScheduler::SetClock(Clock now, Tick tick)
{
    m_now = std::move(now);
    m_tick = std::move(tick);
}

void CScheduler::SetPieceWait(PieceWait wait) { m_pieceWait = std::move(wait); }

void CScheduler::SetProcedureRunner(std::unique_ptr<IScheduledProcedureRunner> runner) { m_runner = std::move(runner); }

void CScheduler::Start()
{
    std::lock_guard lock(m_mutex);
    if (m_handle && !m_stopped && !m_stopRequested) return;
    // A thread still ending is waited for, so that two never work on the tables.
    m_handle.reset();
    m_stopRequested = false;
    m_stopped = false;
    // The thread reads every event as it starts.
    m_reloadCount = 0;
    m_wake.Reset();
    int error = 0;
    m_handle = CThreadHandle::Launch([this] { return ThreadProc(); }, &error);
    if (m_handle) return;
    m_stopped = true;
    WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Failed to create scheduler thread (" + std::to_string(error) + ")");
}

void CScheduler::Stop()
{
    m_stopRequested = true;
    m_wake.Set();
}

void CScheduler::EventChanged(int64_t id, const std::string& operation, const std::string& user)
{
    if (operation == "delete") m_owners.Forget(id);
    else if (operation == "insert" || operation == "update") m_owners.Record(id, user);
    else return;
    ++m_reloadCount;
    m_wake.Set();
}

bool CScheduler::StopRequested() const { return m_stopRequested || ServerStopFlag(); }

int CScheduler::ThreadProc()
{
    GetLogFile().Log(LOG_THREADS, "Starting scheduler thread\n");
    try {
        SchedulerLoop();
    } catch (const std::exception& error) {
        GetLogFile().LogAlways("The scheduler ended on an error: %s\n", error.what());
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, std::string("The scheduler ended on an error: ") + error.what());
    } catch (...) {
        GetLogFile().LogAlways("The scheduler ended on an error\n");
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "The scheduler ended on an error");
    }
    GetLogFile().Log(LOG_THREADS, "Exiting scheduler thread\n");
    m_stopped = true;
    return 0;
}

void CScheduler::SchedulerLoop()
{
    if (ServerStopFlag()) return;
    Reload();
    while (!StopRequested()) {
        int wait = kLongestWaitMs;
        const int64_t id = FindNextEvent();
        const int64_t row = id == -1 ? -1 : m_times.FindRowInt64("id", id);
        if (row >= 0) {
            const int64_t due = m_times.GetInt64(row, "EventTime");
            const int64_t now = m_now();
            if (now >= due) {
                RunEvent(id);
                wait = 0;
            } else {
                wait = static_cast<int>(std::min<int64_t>(due - now, kLongestWaitMs / 1000)) * 1000;
            }
        }
        if (wait != 0) {
            if (wait > static_cast<int>(kSaveSpacingMs) && m_savePending != 0) SaveEventTimes();
            if (!Wait(wait)) break;
        }
        ReloadIfPending();
    }
}

bool CScheduler::Wait(int milliseconds)
{
    bool woken = false;
    for (int left = milliseconds;; left -= kWaitPieceMs) {
        if (StopRequested()) return false;
        if (woken || left <= 0) return true;
        woken = m_pieceWait(m_wake, std::min(left, kWaitPieceMs));
    }
}

int64_t CScheduler::FindNextEvent() const
{
    int64_t best = -1;
    for (int64_t row = 0; row < m_times.GetRowCount(); ++row)
        if (best < 0 || m_times.GetInt64(row, "EventTime") < m_times.GetInt64(best, "EventTime")) best = row;
    return best < 0 ? -1 : m_times.GetInt64(best, "id");
}

void CScheduler::Reload()
{
    CDataTable events, times;
    if (!Select(m_database, "select * from ScheduledEvents", events) ||
        !Select(m_database, "select * from EventTime", times))
        return;
    times.AddKeyColumn("id");
    const CDataTable previousEvents = std::exchange(m_events, std::move(events));
    const CDataTable previousTimes = std::exchange(m_times, std::move(times));

    std::vector<bool> matched(static_cast<size_t>(m_times.GetRowCount()), false);
    for (int64_t row = 0; row < m_events.GetRowCount(); ++row) {
        const int64_t id = m_events.GetInt64(row, "id");
        // An event whose schedule did not change keeps its next run, even one already due: a
        // reload computed from now would put an interval event off for ever while changes come
        // faster, and would drop a weekly run that fell due just before it.
        const std::optional<int64_t> kept = KeptRunTime(previousEvents, previousTimes, m_events, row, id);
        const NextRun next = kept ? NextRun{NextRun::Scheduled, *kept} : NextRunTime(row, id);
        if (next.state != NextRun::Scheduled) continue;
        int64_t timeRow = m_times.FindRowInt64("id", id);
        if (timeRow < 0) {
            timeRow = m_times.AddRows(1);
            m_times.SetInt64(timeRow, "id", id);
            matched.push_back(true);
        } else {
            matched[static_cast<size_t>(timeRow)] = true;
        }
        m_times.SetInt64(timeRow, "EventTime", next.time);
    }
    for (int64_t row = m_times.GetRowCount() - 1; row >= 0; --row)
        if (!matched[static_cast<size_t>(row)]) m_times.RemoveRows(row, 1);
    SaveEventTimes();
}

void CScheduler::ReloadIfPending()
{
    // Taken before the reading, so that a change made meanwhile brings one more reload.
    if (m_reloadCount.exchange(0) != 0) Reload();
}

void CScheduler::SaveEventTimes()
{
    ++m_savePending;
    const uint32_t tick = m_tick();
    if (m_saved && tick - m_lastSaveTick < kSaveSpacingMs) return;
    const int rc = m_database.SaveDataTableChanges(m_times, "EventTime", true, "System", kAllRights, 0);
    if (rc != 0) {
        GetLogFile().LogAlways("The scheduler could not save the event times: %d\n", rc);
        return;
    }
    m_times.AcceptChanges();
    m_saved = true;
    m_lastSaveTick = tick;
    m_savePending = 0;
}

NextRun CScheduler::NextRunTime(int64_t eventRow, int64_t id)
{
    NextRun next{NextRun::Invalid, 0};
    std::string why = "its time cannot be computed";
    try {
        next = ::NextRunTime(ReadEventSchedule(m_events, eventRow), m_now());
    } catch (const std::exception& error) {
        why = std::string("its schedule cannot be read: ") + error.what();
    }
    if (next.state == NextRun::Scheduled) {
        m_reportedNoRun.erase(id);
    } else if (m_reportedNoRun.insert(id).second) {
        if (next.state == NextRun::Invalid) ReportFault(id, why + "; it does not run");
        else GetLogFile().LogAlways("Scheduled event %lld has no next run; it does not run\n", static_cast<long long>(id));
    }
    return next;
}

void CScheduler::RunEvent(int64_t id)
{
    const int64_t row = m_events.FindRowInt64("id", id);
    if (row < 0) {
        DropTime(id);
        return;
    }
    if (GetSyncServices()->IsMaster()) Guarded(id, "running", [&] { RunOnMaster(row, id); });
    bool done = false;
    Guarded(id, "rescheduling", [&] {
        if (m_events.GetInt64(row, "Repeating") != 0) {
            Reschedule(row, id);
        } else {
            // Dropped now, so that the event cannot be taken again before its deletion comes back.
            DropTime(id);
            DeleteEvent(id);
        }
        done = true;
    });
    // A time row left due would be taken again at once.
    if (!done) DropTime(id);
}

void CScheduler::RunOnMaster(int64_t eventRow, int64_t id)
{
    std::string sql, procedure;
    Guarded(id, "reading its row", [&] {
        sql = m_events.GetString(eventRow, "SqlQuery");
        procedure = m_events.GetString(eventRow, "StoredProcedure");
    });
    if (sql.empty() && procedure.empty()) return;

    ScheduledRunAs runAs;
    std::optional<CCallerScope> caller;
    if (const std::optional<std::string> owner = m_owners.Find(id)) {
        const std::optional<CCallerIdentity> account = FindAccount(*owner);
        if (!account) {
            ReportFault(id, "its owner " + *owner + " is no longer an account; it did not run");
            return;
        }
        caller.emplace(*account);
        runAs.userName = *owner;
        runAs.rightsMask = GetCallerPermissions(GetBrevaneSecurity());
    } else {
        runAs.server = true;
        runAs.rightsMask = kAllRights;
    }
    if (!sql.empty()) Guarded(id, "its SQL", [&] { RunSql(id, sql, runAs); });
    if (!procedure.empty()) Guarded(id, "its procedure", [&] { RunProcedure(eventRow, id, procedure, runAs); });
}

void CScheduler::RunSql(int64_t id, const std::string& sql, const ScheduledRunAs& runAs)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    // The server's own identity runs at the query's defaults: no user name, every right.
    if (!runAs.server) query.UserName = runAs.userName;
    query.RightsMask = runAs.rightsMask;
    const int rc = query.Execute(m_database);
    if (rc != 0) ReportFault(id, "its SQL failed with code " + std::to_string(rc) + ": " + query.GetErrorText());
}

void CScheduler::RunProcedure(int64_t eventRow, int64_t id, const std::string& name, const ScheduledRunAs& runAs)
{
    CDataTable input;
    const CBlob parameters = m_events.GetBlob(eventRow, "StoredProcedureParams");
    // No parameters (NULL or no bytes) is an empty input table.
    if (parameters.GetLength() > 0 && input.FromBSTR(parameters) != 0) {
        ReportFault(id, "the parameters of procedure " + name + " cannot be read; it did not run");
        return;
    }
    const CDataTable output = m_runner->Run(m_database, name, input, runAs);
    if (output.GetRowCount() > 0 && output.FindColumnIndex("Error") >= 0 && !output.GetString(0, "Error").empty())
        ReportFault(id, "procedure " + name + " failed: " + output.GetString(0, "Error"));
}

void CScheduler::Reschedule(int64_t eventRow, int64_t id)
{
    const NextRun next = NextRunTime(eventRow, id);
    if (next.state != NextRun::Scheduled) {
        DropTime(id);
        return;
    }
    // A next run that is not ahead would be taken again at once, for ever.
    if (next.time <= m_now()) {
        GetLogFile().LogAlways("Scheduled event %lld has no next run; it does not run\n", static_cast<long long>(id));
        DropTime(id);
        return;
    }
    const int64_t row = m_times.FindRowInt64("id", id);
    if (row < 0) return;
    m_times.SetInt64(row, "EventTime", next.time);
    SaveEventTimes();
}

void CScheduler::DropTime(int64_t id)
{
    const int64_t row = m_times.FindRowInt64("id", id);
    if (row >= 0) m_times.RemoveRows(row, 1);
    SaveEventTimes();
}

void CScheduler::DeleteEvent(int64_t id)
{
    CBrevaneQuery query;
    query.SetTable("ScheduledEvents", CConstructSql::StatementDelete);
    query.AddWhereInt64("id", id, "=", "");
    const int rc = query.Execute(m_database);
    if (rc != 0) ReportFault(id, "it could not be deleted: code " + std::to_string(rc));
}

// The one-second pass of the main thread: keeps worker threads alive, acts on the flags other
// threads set, reports quiet object changes and expires runtime rows.
#include "BVDBMgr.h"

#include "BrevaneQuery.h"
#include "BrevaneWindow.h"
#include "LogFile.h"
#include "ServerStop.h"
#include "ServiceModule.h"
#include "SqlFunctionsDate.h"
#include "SyncServices.h"

#include <exception>

namespace {

// Counted in passes of about a second. The first and third limits are compared with ">", so 300
// lets the work run on pass 301 and 5 on every sixth pass; the second is compared with ">=", so it
// runs on every fifth.
constexpr int kFiveMinutePasses = 300;
constexpr int kAutoSyncPasses = 5;
constexpr int kSixSecondPasses = 5;

// Keeps the rows for which timestampcompare returns 1 against now and deletes the rest. The table
// name goes straight into the SQL text, so pass a fixed name.
void DeleteExpired(CDBThread& database, const char* table, int64_t now)
{
    CBrevaneQuery query;
    query.SetSql(std::string("delete from ") + table + " where timestampcompare(TimeStamp," + std::to_string(now) +
                 ") != 1");
    query.Execute(database);
}

}  // namespace

void CBVDBMgr::Housekeeping()
{
    if (ServerStopFlag()) return;
    CDBThread* database = GetConfigDB();
    if (!database) return;
    // An exception ends this pass but not the thread. Counters are reset before their work, so
    // failed periodic work waits a full period, while a flag cleared after its work stays set and
    // is tried again on the next pass.
    try {
        if (++m_fiveMinuteCount > kFiveMinutePasses) {
            m_fiveMinuteCount = 0;
            CopyArpTable(*database, true);
            UpdateUptime(*database);
            PruneMulticastFailures();
        }

        // The flag brings the check forward, for instance after a change of CorvisklineServers.
        // Either way the count restarts, and the flag is cleared even when automatic sync is off.
        if (++m_autoSyncCount >= kAutoSyncPasses || AutoSyncCheckFlag) {
            m_autoSyncCount = 0;
            // A sync thread may reload the settings meanwhile: read them under the lock.
            if (GetAutoSync()) m_parts.sync->PeriodicCheck(*database);
            AutoSyncCheckFlag = false;
        }

        // While a restart is pending the monitors are checked on every pass instead of every
        // sixth, until CheckMonitors returns 0.
        if (m_parts.monitors->IsRestartPending() && m_parts.monitors->CheckMonitors() == 0)
            m_parts.monitors->ClearRestartPending();

        TftpHousekeeping();

        if (++m_sixSecondCount > kSixSecondPasses) {
            m_sixSecondCount = 0;
            m_parts.monitors->CheckMonitors();
            if (!m_parts.mail->IsRunning()) m_parts.mail->Start();
            // Not while a restore has the threads stopped: it starts them again itself.
            if (!StartingFlag() && !m_parts.scheduler->IsRunning()) {
                GetLogFile().LogAlways("The scheduler thread had ended; starting it again\n");
                m_parts.scheduler->Start();
            }
            // Reporting happens here and not when the rows change, so a burst of changes has time
            // to settle into one event.
            if (!PendingTerminalChanges.empty()) ReportPendingTerminalChanges();
            if (!PendingUserChanges.empty()) ReportPendingUserChanges();
            PruneBootStatus();
        }

        if (RefreshTreeFlag) {
            PostToBrevaneWindow(WM_REFRESH_CONSOLES, 0, 0);
            m_parts.connections->MarkAllForRefresh();
            if (GetSyncServices()->IsMaster()) m_parts.sync->NotifyLinks();
            LoadTrees(*database);
            RefreshTreeFlag = false;
        }
    } catch (const std::exception& error) {
        GetLogFile().LogAlways("Housekeeping pass ended early: %s\n", error.what());
    }
}

void CBVDBMgr::PruneBootStatus()
{
    if (CDBThread* database = GetConfigDB()) DeleteExpired(*database, "BootStatus", DateToTimestamp(OleNow()));
}

void CBVDBMgr::PruneMulticastFailures()
{
    if (CDBThread* database = GetConfigDB()) DeleteExpired(*database, "MulticastFailures", DateToTimestamp(OleNow()));
}

void CBVDBMgr::UpdateUptime(CDBThread& database)
{
    // Whole minutes, rounded down: 119 seconds after StartTime is stored as 1.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(SteadyNow() - StartTime).count();
    CBrevaneQuery query;
    query.SetTable("ServerProperties", CConstructSql::StatementUpdate);
    query.AddSetInt64("Value", int64_t(minutes));
    query.AddWhereString("Property", "Brevane Uptime", "=", "", true);
    query.Execute(database);
}

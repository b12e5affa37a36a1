#include "HistoryDBThread.h"

#include "BVHistDB.h"
#include "TimeEx.h"

#include <bit>
#include <cinttypes>
#include <cstdio>

std::string PurgeStatement(const std::string& table, double cutoff)
{
    // Timestamps are stored as the bit pattern of their double.
    char older[96];
    std::snprintf(older, sizeof older, "timestampcompare(%" PRId64 ",Timestamp) > 0", std::bit_cast<int64_t>(cutoff));
    // The window starts at the oldest row due, not at the first row: a row dated in the future at
    // the head of the table would otherwise hold the window in place for good.
    CConstructSql sql;
    sql.SetTable(table, CConstructSql::StatementDelete);
    sql.AddWhereClause("rowid < ((select rowid from " + table + " where " + older + " order by rowid limit 1) + " +
                           std::to_string(kPurgeWindowRows) + ")",
                       "AND");
    sql.AddWhereClause(older, "AND");
    return sql.GetSql();
}

CHistoryDBThread::CHistoryDBThread() : CDBThread(true), m_clock(GetCurrentOleDate) {}

CHistoryDBThread::~CHistoryDBThread() { Stop(0); }

std::unique_ptr<CBVDB> CHistoryDBThread::CreateConnection() { return std::make_unique<CBVHistDB>(); }

void CHistoryDBThread::OnThreadStart()
{
    if (const auto window = GetWindow()) window->SetTimer(kPurgeTimer, kPurgeIntervalMs);
}

void CHistoryDBThread::OnThreadStop()
{
    if (const auto window = GetWindow()) {
        window->KillTimer(kPurgeTimer);
        window->KillTimer(kFastPurgeTimer);
    }
    m_fastPurgeRunning = false;
}

LRESULT CHistoryDBThread::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        if (wParam == kPurgeTimer || wParam == kFastPurgeTimer) PurgePass();
        return 0;
    }
    return CDBThread::WndProc(message, wParam, lParam);
}

void CHistoryDBThread::PurgePass()
{
    CBVDB* conn = Connection();
    if (!conn) return;
    const bool events = m_purgeEventsNext;
    const std::string table = events ? "EventHistory" : "HistoricalData";
    const double cutoff = m_clock() - (events ? m_eventRetention.load() : m_historyRetention.load());
    // The server's own work, as System: the change records of the deleted events must not name the
    // caller of whatever request ran before.
    const RequestScope scope(*this);
    m_ownQuery.Reset();
    m_ownQuery.SetSql(PurgeStatement(table, cutoff));
    const int rc = m_ownQuery.Execute(*conn, nullptr);
    const int deleted = rc == SQLITE_OK ? conn->GetChanges() : 0;

    const auto window = GetWindow();
    if (deleted > kPurgeBacklogRows) {
        // A backlog: the same table again soon.
        if (!m_fastPurgeRunning && window && window->SetTimer(kFastPurgeTimer, kFastPurgeIntervalMs))
            m_fastPurgeRunning = true;
        return;
    }
    if (m_fastPurgeRunning) {
        if (window) window->KillTimer(kFastPurgeTimer);
        m_fastPurgeRunning = false;
    }
    m_purgeEventsNext = !events;
}

#pragma once
// The thread that owns the history database. Besides serving requests as the configuration
// database thread does, it purges old rows of HistoricalData and EventHistory on a timer, a
// window of row ids at a time, so that no single pass holds the database for long.
#include "DBThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

constexpr UINT_PTR kPurgeTimer = 1000;
constexpr UINT_PTR kFastPurgeTimer = 1001;
constexpr unsigned kPurgeIntervalMs = 120000;
constexpr unsigned kFastPurgeIntervalMs = 15000;
// Row ids one pass examines, and the deletions above which a backlog remains.
constexpr int kPurgeWindowRows = 1000;
constexpr int kPurgeBacklogRows = 900;

// The purge statement for the rows of `table` older than `cutoff` (an OLE date) within the window
// of row ids that starts at its oldest such row.
std::string PurgeStatement(const std::string& table, double cutoff);

class CHistoryDBThread : public CDBThread
{
public:
    // The current local time as an OLE date.
    using Clock = std::function<double()>;

    CHistoryDBThread();
    ~CHistoryDBThread() override;

    // Days; set from any thread.
    void SetHistoryRetention(double days) { m_historyRetention.store(days); }
    void SetEventRetention(double days) { m_eventRetention.store(days); }
    double GetHistoryRetention() const { return m_historyRetention.load(); }
    double GetEventRetention() const { return m_eventRetention.load(); }
    // Before the thread starts.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Whether a backlog keeps the fast purge timer running, and which table the next pass takes.
    bool IsFastPurgeRunning() const { return m_fastPurgeRunning.load(); }
    bool PurgesEventsNext() const { return m_purgeEventsNext.load(); }

protected:
    void OnThreadStart() override;
    void OnThreadStop() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::unique_ptr<CBVDB> CreateConnection() override;

private:
    void PurgePass();

    std::atomic<bool> m_fastPurgeRunning{false};
    std::atomic<double> m_historyRetention{1.0};
    std::atomic<double> m_eventRetention{7.0};
    std::atomic<bool> m_purgeEventsNext{false};
    Clock m_clock;
};

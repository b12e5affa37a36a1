#include "StatementWatch.h"

#include "ServerStop.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// How often the watch looks while it watches a connection: the server's stop and a waiting
// request are not announced to it.
constexpr auto kWatchInterval = std::chrono::milliseconds(50);

class CStatementWatchThread
{
public:
    ~CStatementWatchThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    void Set(sqlite3* handle, const StopRule& rule)
    {
        std::lock_guard lock(m_mutex);
        m_rules[handle] = rule;
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        m_changed.notify_all();
    }

    void Forget(sqlite3* handle)
    {
        std::lock_guard lock(m_mutex);
        m_rules.erase(handle);
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (m_rules.empty()) {
                m_changed.wait(lock);
                continue;
            }
            m_changed.wait_for(lock, kWatchInterval);
            const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
            // Under the lock: a forgotten connection may be closed at once. Again at each look: the
            // next statement of a text clears the interrupt as it starts.
            for (const auto& [handle, rule] : m_rules)
                if (rule.MustStop(now)) sqlite3_interrupt(handle);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_map<sqlite3*, StopRule> m_rules;
    bool m_quit = false;
    std::thread m_thread;
};

CStatementWatchThread& StatementWatchThread()
{
    static CStatementWatchThread watch;
    return watch;
}

}  // namespace

bool StopRule::MustStop(std::chrono::steady_clock::time_point now) const
{
    if (servesCaller && ServerStopFlag().load(std::memory_order_relaxed)) return true;
    if (deadline != std::chrono::steady_clock::time_point{} && now > deadline) return true;
    return TurnOver(now);
}

bool StopRule::TurnOver(std::chrono::steady_clock::time_point now) const
{
    return turnEnd != std::chrono::steady_clock::time_point{} && now > turnEnd && writerRequests &&
           writerRequests->load(std::memory_order_relaxed) > 1;
}

void WatchStatements(sqlite3* handle, const StopRule& rule)
{
    if (!handle) return;
    if (!rule.Watched()) {
        StatementWatchThread().Forget(handle);
        return;
    }
    StatementWatchThread().Set(handle, rule);
}

void ForgetStatements(sqlite3* handle)
{
    if (handle) StatementWatchThread().Forget(handle);
}

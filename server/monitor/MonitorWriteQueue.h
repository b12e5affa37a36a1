#pragma once
// The monitor sessions' runtime writes (statistics, connection rows, reported load), gathered so
// that one database request a pass commits many sessions' writes in one transaction with one change
// notification, instead of a request, a commit and a notification for each. Each session's writes
// run in the order it queued them, with the statements they would have run at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

class CDBThread;

class CMonitorWriteQueue
{
public:
    using Write = std::function<void(CDBThread&)>;
    using Session = uint64_t;

    // A pass runs this long after the first write it takes was queued, at the latest.
    static constexpr std::chrono::milliseconds kInterval{100};
    // Sessions whose writes share one database request; more wait for the next request.
    static constexpr size_t kSessionsPerRequest = 100;

    explicit CMonitorWriteQueue(CDBThread& db, std::chrono::milliseconds interval = kInterval);
    // Runs what is still queued.
    ~CMonitorWriteQueue();
    CMonitorWriteQueue(const CMonitorWriteQueue&) = delete;
    CMonitorWriteQueue& operator=(const CMonitorWriteQueue&) = delete;

    // Any thread: a key for one session's writes.
    Session NewSession();
    // Queues the write behind the session's earlier ones. `now` (a write that adds a row) starts
    // the next pass without waiting for the interval.
    void Queue(Session session, Write write, bool now = false);
    // Runs the session's writes that are still queued, and waits for those a pass has taken.
    void Flush(Session session);
    // Database requests made so far.
    uint64_t Requests() const;

private:
    struct Taken
    {
        Session session;
        std::vector<Write> writes;
    };

    void Run();
    // Under the lock: up to kSessionsPerRequest sessions' writes, marked in flight.
    std::vector<Taken> Take();
    void RunWrites(std::vector<Taken>& taken);

    CDBThread& m_db;
    const std::chrono::milliseconds m_interval;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_now = false;
    Session m_nextSession = 1;
    uint64_t m_requests = 0;
    // Sessions with queued writes, in the order of their first one.
    std::deque<Session> m_order;
    std::unordered_map<Session, std::vector<Write>> m_queued;
    std::set<Session> m_inFlight;
    std::thread m_thread;
};

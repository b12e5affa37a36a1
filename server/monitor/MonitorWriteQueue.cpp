#include "MonitorWriteQueue.h"

#include "DBThread.h"
#include "LogFile.h"

#include <algorithm>

CMonitorWriteQueue::CMonitorWriteQueue(CDBThread& db, std::chrono::milliseconds interval)
    : m_db(db), m_interval(interval), m_thread([this] { Run(); })
{
}

CMonitorWriteQueue::~CMonitorWriteQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

CMonitorWriteQueue::Session CMonitorWriteQueue::NewSession()
{
    std::lock_guard lock(m_mutex);
    return m_nextSession++;
}

void CMonitorWriteQueue::Queue(Session session, Write write, bool now)
{
    {
        std::lock_guard lock(m_mutex);
        std::vector<Write>& writes = m_queued[session];
        if (writes.empty()) m_order.push_back(session);
        writes.push_back(std::move(write));
        m_now = m_now || now;
    }
    m_changed.notify_all();
}

void CMonitorWriteQueue::Flush(Session session)
{
    std::vector<Taken> taken(1);
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_inFlight.contains(session); });
        const auto found = m_queued.find(session);
        if (found == m_queued.end()) return;
        taken[0] = {session, std::move(found->second)};
        m_queued.erase(found);
        m_order.erase(std::ranges::find(m_order, session));
        ++m_requests;
    }
    RunWrites(taken);
}

uint64_t CMonitorWriteQueue::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<CMonitorWriteQueue::Taken> CMonitorWriteQueue::Take()
{
    std::vector<Taken> taken;
    while (!m_order.empty() && taken.size() < kSessionsPerRequest) {
        const Session session = m_order.front();
        m_order.pop_front();
        const auto found = m_queued.find(session);
        taken.push_back({session, std::move(found->second)});
        m_queued.erase(found);
        m_inFlight.insert(session);
    }
    ++m_requests;
    return taken;
}

void CMonitorWriteQueue::RunWrites(std::vector<Taken>& taken)
{
    m_db.RunInOneTransaction([&] {
        for (Taken& session : taken)
            for (const Write& write : session.writes) {
                // One session's failure leaves the others' writes in the transaction.
                try {
                    write(m_db);
                } catch (const std::exception& error) {
                    GetLogFile().Log(LOG_DATABASE, "monitor write failed: %s\n", error.what());
                }
            }
    });
}

void CMonitorWriteQueue::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_order.empty(); });
        if (m_order.empty()) return;
        m_changed.wait_for(lock, m_interval, [this] { return m_stop || m_now; });
        m_now = false;
        while (!m_order.empty()) {
            std::vector<Taken> taken = Take();
            lock.unlock();
            RunWrites(taken);
            lock.lock();
            for (const Taken& session : taken) m_inFlight.erase(session.session);
            m_changed.notify_all();
        }
    }
}

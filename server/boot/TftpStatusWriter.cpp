/*
 * Passes status writes from calling threads to one worker through a list and a map of its waiting
 * entries, both under one mutex. SetBootStatus adds or replaces an entry, and Run takes the front
 * one and writes it unlocked. Stop joins only after Run has emptied the list.
 */
#include "TftpStatusWriter.h"

#include "EventLog.h"
#include "TftpRecords.h"

#include <exception>
#include <utility>

CTftpStatusWriter::CTftpStatusWriter(ITftpRecords& records) : m_records(records), m_thread([this] { Run(); }) {}

void CTftpStatusWriter::SetBootStatus(CDBThread& database, const std::string& address, const std::string& status,
                                      int seconds)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping) return;
    const auto waiting = m_waiting.find(address);
    // The entry keeps its place: A1, B1, then A2 leaves A2, B1.
    if (waiting != m_waiting.end()) {
        *waiting->second = Write{&database, address, status, seconds};
        return;
    }
    m_waiting.emplace(address, m_queue.insert(m_queue.end(), Write{&database, address, status, seconds}));
    m_changed.notify_all();
}

void CTftpStatusWriter::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
}

void CTftpStatusWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        const Write write = std::move(m_queue.front());
        // Erased before the list node its iterator points to; a status arriving during the write
        // queues anew.
        m_waiting.erase(write.address);
        m_queue.pop_front();
        lock.unlock();
        try {
            m_records.SetBootStatus(*write.database, write.address, write.status, write.seconds);
        } catch (const std::exception& error) {
            m_records.WriteEventLog(EVENTLOG_ERROR_TYPE, std::string("TFTP boot status not written: ") + error.what());
        }
        lock.lock();
    }
}

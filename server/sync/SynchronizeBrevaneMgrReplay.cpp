// The writes a server made as master, replayed onto the master whose copy it took.
#include "SynchronizeBrevaneMgr.h"

#include "LogFile.h"
#include "MaskedSql.h"

#include <deque>

void CSynchronizeBrevaneMgr::JoinReplay()
{
    std::thread replay;
    {
        // Under the lock: a link finishing its copy meanwhile starts no worker that is never joined.
        std::lock_guard lock(m_replayMutex);
        m_stopping = true;
        replay = std::move(m_replayThread);
    }
    if (replay.joinable()) replay.join();
}

void CSynchronizeBrevaneMgr::ReplayOntoMaster(const std::string& keptCopy)
{
    std::deque<SyncJournalEntry> writes = m_journal.Take();
    if (writes.empty()) return;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::ReplayOntoMaster() - %zu writes made here go to the master\n", writes.size());
    std::lock_guard lock(m_replayMutex);
    for (SyncJournalEntry& write : writes) m_toReplay.emplace_back(std::move(write), keptCopy);
    // While the links stop the writes wait for the next master's copy.
    if (m_replaying || m_stopping) return;
    // Not on the link's thread: the requests go through it and wait for the master. A finished
    // worker is joined at once.
    if (m_replayThread.joinable()) m_replayThread.join();
    m_replaying = true;
    m_replayThread = std::thread([this] { ReplayWrites(); });
}

void CSynchronizeBrevaneMgr::ReplayWrites()
{
    for (;;)
    {
        std::pair<SyncJournalEntry, std::string> next;
        {
            std::lock_guard lock(m_replayMutex);
            if (m_toReplay.empty() || m_stopping)
            {
                m_replaying = false;
                return;
            }
            next = std::move(m_toReplay.front());
            m_toReplay.pop_front();
        }
        const auto& [write, keptCopy] = next;
        SyncRequestRecord record;
        write.Fill(record);
        const int64_t rc = Forward(write.message, record);
        if (rc == 0) continue;
        m_env.core.AddSystemEvent("SyncReplay", "Failed",
                                  "A write made here while cut off from the master could not be made there (" +
                                      std::to_string(rc) + (record.errorText.empty() ? "" : ": " + record.errorText) +
                                      "): " + MaskedSql(write.Text()) + "; it stays in " +
                                      (keptCopy.empty() ? std::string("no kept copy") : keptCopy));
    }
}

/*
 * Writes events in order of arrival and queues those the history database refuses. The mutex is
 * held across the inserts too, so two threads' rows cannot overtake each other.
 */
#include "KeptEvents.h"

#include "LogFile.h"

void CKeptEvents::Add(CDBThread& history, const EventHistoryRow& row)
{
    std::lock_guard lock(m_mutex);
    if (WriteKeptLocked(history) && InsertEventHistory(history, row, false) == 0) return;
    if (m_rows.size() >= kMaxKept)
    {
        GetLogFile().LogAlways("An event not written to the history database is dropped: %s: %s\n", row.value.c_str(),
                               row.description.c_str());
        return;
    }
    m_rows.push_back(row);
}

void CKeptEvents::WriteKept(CDBThread& history)
{
    std::lock_guard lock(m_mutex);
    WriteKeptLocked(history);
}

bool CKeptEvents::WriteKeptLocked(CDBThread& history)
{
    while (!m_rows.empty())
    {
        // A row leaves the queue only once written, so a refused one stays first in line.
        if (InsertEventHistory(history, m_rows.front(), false) != 0) return false;
        m_rows.pop_front();
    }
    return true;
}

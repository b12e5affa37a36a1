#pragma once
// Local event rows the history database could not take (a full disk, an I/O error): kept in
// memory, oldest first, and written with their own times once it takes rows again, so that a
// failure of the server's own disk still leaves its record where an administrator reads it.
#include "EventHistory.h"

#include <deque>
#include <mutex>

class CDBThread;

class CKeptEvents
{
public:
    // The rows kept at most; later ones, while the first still wait, are only logged.
    static constexpr size_t kMaxKept = 64;

    // Writes the rows kept before, then this one; what is not written is kept.
    void Add(CDBThread& history, const EventHistoryRow& row);
    // Writes the rows kept, oldest first, until one is not taken.
    void WriteKept(CDBThread& history);

private:
    // Under m_mutex: true once every kept row is written.
    bool WriteKeptLocked(CDBThread& history);

    std::mutex m_mutex;
    std::deque<EventHistoryRow> m_rows;
};

#pragma once
// The writes a server acknowledged as master since it last took a master's copy. When it gives its
// configuration up for a master's copy (a cut healed), they are replayed onto that master, so
// nothing a console was told was written is lost.
#include "SyncRequestRecord.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

struct SyncJournalEntry
{
    // WM_USER_SQL_MSG, WM_USER_SQL_QUERIES or WM_USER_SQL_MULTIPLE.
    UINT message = 0;
    std::string sql;
    CSqlVariableArray variables;
    bool inTransaction = false;
    CStringArrayEx statements;
    std::string userName;
    int64_t rightsMask = 0;

    // The request that runs it again; the statement text an administrator is shown.
    void Fill(SyncRequestRecord& record) const;
    std::string Text() const;
};

class CSyncWriteJournal
{
public:
    // At most this many writes are kept; older ones are dropped (and logged) past it.
    static constexpr size_t kLimit = 100000;

    // A change of the configuration database, as a replication request carries it; a table save
    // is kept as its statements.
    void Add(UINT message, const SyncRequestRecord& record);
    std::deque<SyncJournalEntry> Take();
    size_t Size();

private:
    std::mutex m_mutex;
    std::deque<SyncJournalEntry> m_entries;
    bool m_overflowLogged = false;
};

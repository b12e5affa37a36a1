#include "SyncWriteJournal.h"

#include "LogFile.h"

namespace {

// The fields a kept write shares with the request that carries it, either way.
template <typename To, typename From>
void CopyWrite(To& to, const From& from)
{
    to.userName = from.userName;
    to.rightsMask = from.rightsMask;
    to.sql = from.sql;
    to.variables = from.variables;
    to.inTransaction = from.inTransaction;
    to.statements = from.statements;
}

}  // namespace

void SyncJournalEntry::Fill(SyncRequestRecord& record) const
{
    CopyWrite(record, *this);
}

std::string SyncJournalEntry::Text() const
{
    if (message == WM_USER_SQL_MSG) return sql;
    std::string text;
    for (const std::string& statement : statements) text += (text.empty() ? "" : "; ") + statement;
    return text;
}

void CSyncWriteJournal::Add(UINT message, const SyncRequestRecord& record)
{
    SyncJournalEntry entry;
    entry.message = message == WM_USER_SQL_SAVE_TABLE ? WM_USER_SQL_QUERIES : message;
    CopyWrite(entry, record);
    if (message == WM_USER_SQL_SAVE_TABLE &&
        (!record.table || record.table->BuildSaveSql(record.tableName, record.insertKeys, entry.statements) != 0 ||
         entry.statements.empty()))
        return;
    std::lock_guard lock(m_mutex);
    if (m_entries.size() >= kLimit)
    {
        if (!m_overflowLogged)
            GetLogFile().Log(LOG_SYNC, "CSyncWriteJournal::Add() - more than %zu writes since the last copy; the oldest are not kept\n",
                             kLimit);
        m_overflowLogged = true;
        m_entries.pop_front();
    }
    m_entries.push_back(std::move(entry));
}

std::deque<SyncJournalEntry> CSyncWriteJournal::Take()
{
    std::lock_guard lock(m_mutex);
    std::deque<SyncJournalEntry> taken;
    taken.swap(m_entries);
    m_overflowLogged = false;
    return taken;
}

size_t CSyncWriteJournal::Size()
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

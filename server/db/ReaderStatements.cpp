/*
 * Holds idle prepared statements in a vector ordered by age: Take moves ownership out to the
 * caller, Keep brings a statement back reset, and m_bytes follows each entry added or removed, so
 * the bound is checked without a walk.
 */
#include "ReaderStatements.h"

#include <algorithm>

CReaderStatements::~CReaderStatements() { Clear(); }

CReaderStatements::Kept CReaderStatements::Take(const std::string& sql, int64_t rightsMask)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.rightsMask == rightsMask && entry.sql == sql;
    });
    if (it == m_entries.end()) return {};
    // Copied before the erase, which destroys the entry.
    const Kept kept = it->kept;
    m_bytes -= it->bytes;
    m_entries.erase(it);
    return kept;
}

void CReaderStatements::Keep(const std::string& sql, int64_t rightsMask, Kept kept)
{
    if (!kept.statement) return;
    const size_t bytes = sql.size() + size_t(sqlite3_stmt_status(kept.statement, SQLITE_STMTSTATUS_MEMUSED, 0));
    if (sql.size() > kMaxKeptTextBytes || bytes > kMaxKeptBytes) {
        sqlite3_finalize(kept.statement);
        return;
    }
    // A statement ends its read transaction only when reset; the next caller binds its own values.
    sqlite3_reset(kept.statement);
    sqlite3_clear_bindings(kept.statement);
    // With 1,000,000 bytes kept, a statement of 60,000 would make 1,060,000, over the 1,048,576
    // allowed, so the oldest go until it fits.
    while (!m_entries.empty() && m_bytes + bytes > kMaxKeptBytes) {
        sqlite3_finalize(m_entries.front().kept.statement);
        m_bytes -= m_entries.front().bytes;
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back({sql, rightsMask, kept, bytes});
    m_bytes += bytes;
}

void CReaderStatements::Clear()
{
    for (const Entry& entry : m_entries) sqlite3_finalize(entry.kept.statement);
    m_entries.clear();
    m_bytes = 0;
}

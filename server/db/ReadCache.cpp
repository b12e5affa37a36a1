/*
 * Checks kept rows by comparing counters rather than by tracking which entry read which table.
 * Read looks the key up, and on a miss stamps the tables' versions, runs the read unlocked and
 * stores the rows if the stamp still matches. A commit raises the noted tables' versions, so older
 * entries fail the comparison and are dropped when next looked up.
 */
#include "ReadCache.h"

#include "StringEx.h"

#include <sqlite3.h>

void CReadCache::NoteChanged(const char* table)
{
    if (table) m_noted.insert(LowerCase(table));
}

void CReadCache::BeforeCommit()
{
    std::lock_guard lock(m_mutex);
    // The notes stay for Publish, which raises the versions again: a table at 3 goes to 4 here and
    // to 5 there, and a stamp of 3 matches neither.
    for (const std::string& table : m_noted) ++m_versions[table];
    m_committing = true;
}

void CReadCache::Publish()
{
    // Only this thread changes what is checked here.
    if (m_noted.empty() && !m_committing) return;
    std::lock_guard lock(m_mutex);
    for (const std::string& table : m_noted) ++m_versions[table];
    m_noted.clear();
    m_committing = false;
}

void CReadCache::Invalidate()
{
    std::lock_guard lock(m_mutex);
    // Clearing alone would miss a read still running; its stamp holds the old epoch, so Store
    // refuses it.
    ++m_epoch;
    m_entries.clear();
}

CReadCache::Stamp CReadCache::Take(const std::vector<std::string>& tables)
{
    Stamp stamp;
    for (const std::string& table : tables) stamp.tables.push_back(LowerCase(table));
    std::lock_guard lock(m_mutex);
    stamp.epoch = m_epoch;
    stamp.keepable = !m_committing;
    for (const std::string& table : stamp.tables) stamp.versions.push_back(m_versions[table]);
    return stamp;
}

// The caller holds m_mutex. A table without a version counts as 0.
bool CReadCache::IsCurrent(const Stamp& stamp) const
{
    if (stamp.epoch != m_epoch) return false;
    for (size_t i = 0; i < stamp.tables.size(); ++i) {
        const auto found = m_versions.find(stamp.tables[i]);
        if ((found == m_versions.end() ? 0 : found->second) != stamp.versions[i]) return false;
    }
    return true;
}

bool CReadCache::Find(const std::string& key, CDataTable& rows)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end()) return false;
    if (!IsCurrent(found->second.stamp)) {
        m_entries.erase(found);
        return false;
    }
    rows = found->second.rows;
    return true;
}

void CReadCache::Store(const std::string& key, const Stamp& stamp, const CDataTable& rows)
{
    std::lock_guard lock(m_mutex);
    if (!stamp.keepable || !IsCurrent(stamp)) return;
    // Also clears when the key is already kept.
    if (m_entries.size() >= kMaxEntries) m_entries.clear();
    m_entries.insert_or_assign(key, Entry{stamp, rows});
}

int CReadCache::Read(const std::string& key, const std::vector<std::string>& tables, CDataTable& rows,
                     const std::function<int(CDataTable&)>& read)
{
    if (Find(key, rows)) return SQLITE_OK;
    const Stamp stamp = Take(tables);
    const int rc = read(rows);
    if (rc == SQLITE_OK) Store(key, stamp, rows);
    return rc;
}

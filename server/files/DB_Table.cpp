/*
 * Runs queries and changes over rows of text cells and reports the changes to callbacks. Column
 * names are turned into indexes first, then rows are matched through CDB_Row::matches. The
 * changing methods collect the first cell of each touched row as a key while they hold m_lock,
 * leave the locked block, and pass the keys to notify, which serves the change callback, the
 * listeners and the owner in that order. readrows and write carry the table from and to a stream,
 * and m_changed records whether a save is due.
 */
#include "DB_Table.h"

#include "Atoi.h"
#include "DB.h"
#include "DBStream.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

const std::string kNoValue;

CDB_List Column(const CDB_Row& row, int width)
{
    CDB_List out;
    for (int i = 0; i < width; ++i) out.push_back(row.get(i));
    return out;
}

}  // namespace

CDB_Table::CDB_Table(std::string name, const CDB_List& columns, const CDB_List& defaults, bool save,
                     CDB* owner)
    : m_name(std::move(name)), m_save(save), m_columnCount(int(columns.size())),
      m_defaults(columns.size()), m_columnNames(columns.size()), m_owner(owner)
{
    m_columnNames.fill(columns);
    m_defaults.fill(defaults);
}

int CDB_Table::lookupcol(const std::string& name) const
{
    // With repeated names the leftmost column wins.
    for (int i = 0; i < m_columnCount; ++i)
        if (EqualsNoCase(m_columnNames.get(i), name)) return i;
    return -1;
}

std::vector<int> CDB_Table::columnIndexes(const CDB_List& names) const
{
    std::vector<int> indexes;
    // An unknown name keeps its place as -1; dropping it would pair the later names with the wrong
    // values.
    for (const auto& name : names) indexes.push_back(lookupcol(name));
    return indexes;
}

void CDB_Table::select(const CDB_List& whereColumns, const CDB_List& whereValues,
                       const CDB_List& selectColumns, CDB_List& out)
{
    std::lock_guard guard(m_lock);
    const std::vector<int> where = columnIndexes(whereColumns);
    // A single entry such as SUM:price is a keyword query; with two or more entries a colon is
    // just part of a column name.
    const size_t colon = selectColumns.size() == 1 ? selectColumns[0].find(':') : std::string::npos;
    if (colon == std::string::npos) {
        const std::vector<int> selected = columnIndexes(selectColumns);
        for (const auto& row : m_rows) {
            if (!row.matches(where, whereValues)) continue;
            for (int column : selected)
                if (column >= 0) out.push_back(row.get(column));
        }
        return;
    }
    const std::string keyword = selectColumns[0].substr(0, colon);
    const int column = lookupcol(selectColumns[0].substr(colon + 1));
    // Keywords are case-sensitive, unlike the column name after the colon. These two ignore the
    // where lists and the rows.
    if (keyword == "COLNAMES" || keyword == "DEFAULTS") {
        const CDB_List all = Column(keyword == "COLNAMES" ? m_columnNames : m_defaults, m_columnCount);
        out.insert(out.end(), all.begin(), all.end());
        return;
    }
    if (keyword != "HIGHEST" && keyword != "SUM" && keyword != "UNIQUE") return;
    // -1 is the floor of HIGHEST: it is the answer when no row matches, and also when all the
    // values are lower.
    int highest = -1;
    uint32_t sum = 0;  // wraps like the 32-bit sum it stands for
    for (const auto& row : m_rows) {
        if (!row.matches(where, whereValues)) continue;
        const std::string& cell = column >= 0 ? row.get(column) : kNoValue;
        if (keyword == "UNIQUE") {
            // Distinct texts are kept in row order and compared exactly, so ABC and abc both
            // appear; anything already in out counts as seen.
            if (column >= 0 && std::find(out.begin(), out.end(), cell) == out.end()) out.push_back(cell);
        } else {
            highest = std::max(highest, Atoi(cell));
            sum += uint32_t(Atoi(cell));
        }
    }
    if (keyword == "HIGHEST") out.push_back(std::to_string(highest));
    if (keyword == "SUM") out.push_back(std::to_string(int32_t(sum)));
}

bool CDB_Table::update(const CDB_List& whereColumns, const CDB_List& whereValues, const CDB_List& setColumns,
                       const CDB_List& setValues)
{
    CDB_List keys;
    {
        std::lock_guard guard(m_lock);
        const std::vector<int> where = columnIndexes(whereColumns);
        const std::vector<int> set = columnIndexes(setColumns);
        for (auto& row : m_rows) {
            if (!row.matches(where, whereValues)) continue;
            row.update(set, setValues);
            // The key is read after the change, so an update of the first column reports the new
            // key.
            keys.push_back(row.get(0));
        }
    }
    if (keys.empty()) return false;
    m_changed = true;
    notify("update", keys, &setColumns, &setValues);
    return true;
}

bool CDB_Table::updateinsert(const CDB_List& whereColumns, const CDB_List& whereValues,
                             const CDB_List& setColumns, const CDB_List& setValues)
{
    // The where values only choose rows; a row inserted here has the set values and, elsewhere,
    // the defaults.
    if (!update(whereColumns, whereValues, setColumns, setValues)) insert(setColumns, setValues);
    return true;
}

void CDB_Table::appendRows(const CDB_List& columns, const CDB_List& values, CDB_List& keys)
{
    const std::vector<int> indexes = columnIndexes(columns);
    size_t next = 0;
    // Two columns and five values make three rows, the last with just its first column set. No
    // values at all still make one row of defaults, hence the test at the end.
    do {
        CDB_Row row = m_defaults;
        // A short last group sets the columns it has values for.
        for (size_t c = 0; c < indexes.size() && next < values.size(); ++c) row.set(indexes[c], values[next++]);
        keys.push_back(row.get(0));
        m_rows.push_back(std::move(row));
    } while (next < values.size());
}

bool CDB_Table::insert(const CDB_List& columns, const CDB_List& values)
{
    // Without columns appendRows would consume no value and its loop would never end.
    if (columns.empty() && !values.empty()) return false;
    CDB_List keys;
    {
        std::lock_guard guard(m_lock);
        appendRows(columns, values, keys);
    }
    m_changed = true;
    notify("insert", keys, &columns, &values);
    return true;
}

// Leaves m_changed alone, unlike the insert by names: readrows loads a new table through here, and
// freshly loaded rows need no save.
void CDB_Table::insert(const CDB_List& values)
{
    CDB_List keys;
    {
        std::lock_guard guard(m_lock);
        CDB_Row row = m_defaults;
        row.fill(values);
        keys.push_back(row.get(0));
        m_rows.push_back(std::move(row));
    }
    const CDB_List columns = Column(m_columnNames, m_columnCount);
    notify("insert", keys, &columns, &values);
}

void CDB_Table::remove(const CDB_List& whereColumns, const CDB_List& whereValues)
{
    CDB_List keys;
    {
        std::lock_guard guard(m_lock);
        const std::vector<int> where = columnIndexes(whereColumns);
        // Keys are copied before the row goes, since notify runs after the erase.
        std::erase_if(m_rows, [&](const CDB_Row& row) {
            if (!row.matches(where, whereValues)) return false;
            keys.push_back(row.get(0));
            return true;
        });
    }
    if (keys.empty()) return;
    m_changed = true;
    notify("del", keys, &whereColumns, &whereValues);
}

int CDB_Table::getrowcount()
{
    std::lock_guard guard(m_lock);
    return int(m_rows.size());
}

void CDB_Table::getcells(CDB_List& out)
{
    std::lock_guard guard(m_lock);
    for (const auto& row : m_rows) {
        const CDB_List cells = Column(row, m_columnCount);
        out.insert(out.end(), cells.begin(), cells.end());
    }
}

void CDB_Table::getcolnames(CDB_List& out) const
{
    const CDB_List names = Column(m_columnNames, m_columnCount);
    out.insert(out.end(), names.begin(), names.end());
}

void CDB_Table::readrows(CDBStreamReader& reader, bool newTable, const CDB_List& fileColumns)
{
    // The insert calls below take the same lock again, which works because the mutex is recursive;
    // their notifications therefore run while it is held.
    std::lock_guard guard(m_lock);
    if (!newTable) m_changed = true;
    // A row of no columns takes no bytes but is charged one, so no count can run past the file.
    const int32_t rows = reader.readCount(std::max<uint64_t>(fileColumns.size(), 1));
    if (fileColumns.empty()) reader.reserve(uint64_t(rows));
    CDB_List values;
    for (int32_t r = 0; r < rows; ++r) {
        values.clear();
        for (size_t c = 0; c < fileColumns.size(); ++c) values.push_back(reader.readString());
        if (newTable)
            insert(values);
        else
            insert(fileColumns, values);
    }
}

void CDB_Table::write(std::FILE* file)
{
    std::lock_guard guard(m_lock);
    // Cleared for tables without the save flag as well, which then write nothing.
    m_changed = false;
    if (!m_save) return;
    // The stream holds no tags, so a reader has to take the items in exactly this order: name,
    // column count, names, defaults, row count, cells.
    WriteStreamString(file, m_name);
    WriteStreamInt(file, m_columnCount);
    for (int i = 0; i < m_columnCount; ++i) WriteStreamString(file, m_columnNames.get(i));
    for (int i = 0; i < m_columnCount; ++i) WriteStreamString(file, m_defaults.get(i));
    WriteStreamInt(file, int32_t(m_rows.size()));
    for (const auto& row : m_rows)
        for (int i = 0; i < m_columnCount; ++i) WriteStreamString(file, row.get(i));
}

void CDB_Table::assign(const CDB_Table& other, CDB* owner)
{
    if (&other == this) return;
    // scoped_lock takes both mutexes without deadlock, even when two threads assign two tables to
    // each other at once.
    std::scoped_lock guard(m_lock, other.m_lock);
    m_name = other.m_name;
    m_save = other.m_save;
    m_notifyOwner = other.m_notifyOwner;
    m_passArguments = other.m_passArguments;
    m_pending = other.m_pending;
    m_suspend = other.m_suspend;
    m_columnCount = other.m_columnCount;
    m_defaults = other.m_defaults;
    m_columnNames = other.m_columnNames;
    m_rows = other.m_rows;
    m_changeCallback = other.m_changeCallback;
    m_listenerCallback = other.m_listenerCallback;
    m_listeners = other.m_listeners;
    m_owner = owner ? owner : other.m_owner;
    m_changed = true;
}

bool CDB_Table::lock(uint32_t milliseconds)
{
    if (milliseconds == std::numeric_limits<uint32_t>::max()) {
        m_lock.lock();
        return true;
    }
    // Each true result needs its own unlock, since the mutex counts repeated locks by one thread.
    return m_lock.try_lock_for(std::chrono::milliseconds(milliseconds));
}

void CDB_Table::unlock() { m_lock.unlock(); }

bool CDB_Table::islocked()
{
    // A lock held by the calling thread itself does not show here, because a recursive mutex lets
    // its holder in again.
    if (!m_lock.try_lock()) return true;
    m_lock.unlock();
    return false;
}

void CDB_Table::suspendnotify(bool suspend, const CDB_List& keys)
{
    const bool resumed = m_suspend && !suspend;
    m_suspend = suspend;
    // m_suspend is already cleared, so this call reaches the listeners and resets m_pending.
    // However many changes were held back, they get one Callback with the caller's keys.
    if (resumed && m_pending) notify("Callback", keys, nullptr, nullptr);
}

size_t CDB_Table::addlistener(uint32_t cookie)
{
    std::lock_guard guard(m_lock);
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), cookie);
    if (it != m_listeners.end()) return size_t(it - m_listeners.begin());
    m_listeners.push_back(cookie);
    return m_listeners.size() - 1;
}

void CDB_Table::removelistener(uint32_t cookie)
{
    std::lock_guard guard(m_lock);
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), cookie);
    if (it != m_listeners.end()) m_listeners.erase(it);
}

void CDB_Table::notify(const std::string& operation, const CDB_List& keys, const CDB_List* columns,
                       const CDB_List* values)
{
    if (m_changeCallback) m_changeCallback(m_name, operation, keys, columns, values);
    if (m_listenerCallback) {
        // Suspension holds back the listeners alone; the change callback and the owner still hear
        // of each operation.
        if (m_suspend) {
            m_pending = true;
        } else {
            m_pending = false;
            if (m_passArguments)
                m_listenerCallback(m_listeners, m_name, operation, keys, columns, values);
            else
                m_listenerCallback(m_listeners, m_name, operation, keys, nullptr, nullptr);
        }
    }
    if (m_owner && m_notifyOwner) m_owner->notifyOwner(m_name, operation, keys, columns, values);
}

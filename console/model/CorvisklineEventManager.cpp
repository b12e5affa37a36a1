/*
 * Keeps a table of window registrations and turns each incoming change row into posted messages
 * for those that match. A registration row stores its window as a number, and a map leads from
 * that number to the shared post target. Dispatch looks up registrations by table name, applies
 * the optional column test and posts a separate message for each match. Registering,
 * unregistering, counting and dispatching all take the object's own lock, because the two
 * containers must change together.
 */
#include "CorvisklineEventManager.h"

#include "ConsoleLog.h"
#include "StringEx.h"

#include <mutex>

CCorvisklineEventManager::CCorvisklineEventManager()
{
    m_registrations.AddColumn("windowhandle", 3);
    m_registrations.AddColumn("message", 2);
    m_registrations.AddColumn("table", 1);
    m_registrations.AddColumn("testcolumn", 1);
    m_registrations.AddColumn("testvalue", 1);
    m_registrations.CreateIndex("table");
}

void CCorvisklineEventManager::RegisterWindow(std::shared_ptr<CPostTarget> window, int message, const std::string& table,
                                              const std::string& testColumn, const std::string& testValue)
{
    std::lock_guard guard(*this);
    // The target's address serves as the key in both containers. It is only compared and looked
    // up, never turned back into a pointer.
    const auto handle = int64_t(reinterpret_cast<intptr_t>(window.get()));
    const int64_t row = m_registrations.AddRows(1);
    m_registrations.SetInt64(row, "windowhandle", handle);
    m_registrations.SetInt(row, "message", message);
    m_registrations.SetString(row, "table", table);
    m_registrations.SetString(row, "testcolumn", testColumn);
    m_registrations.SetString(row, "testvalue", testValue);
    // Several registrations of one window share this single entry. Holding the pointer keeps the
    // target object alive, so its address cannot pass to another target while the entry exists.
    m_windows[handle] = std::move(window);
}

void CCorvisklineEventManager::UnregisterWindow(const CPostTarget* window)
{
    std::lock_guard guard(*this);
    const auto handle = int64_t(reinterpret_cast<intptr_t>(window));
    CTableRowArray rows;
    m_registrations.FindRowsInt64("windowhandle", handle, rows, 0);
    // Removes every registration of the window, whatever its table or message.
    m_registrations.RemoveRowList(rows);
    m_windows.erase(handle);
}

int64_t CCorvisklineEventManager::GetCount()
{
    std::lock_guard guard(*this);
    return m_registrations.GetRowCount();
}

bool CCorvisklineEventManager::MatchesTest(const CDataTable& changes, int64_t row, const std::string& testColumn,
                                           const std::string& testValue)
{
    // The key is compared as decimal text, so key 42 matches "42" but not "042". Without a match
    // the name is still tried against the recorded pairs below.
    if ((EqualNoCase(testColumn, "rowkey") || EqualNoCase(testColumn, "rowid")) &&
        std::to_string(changes.GetInt64(row, "rowkey")) == testValue)
        return true;
    for (int k = 0; k < 4; ++k) {
        const std::string name = changes.GetString(row, "DataColumnName_" + std::to_string(k));
        if (EqualNoCase(name, testColumn) &&
            changes.GetString(row, "DataColumnValue_" + std::to_string(k)) == testValue)
            return true;
    }
    return false;
}

std::unique_ptr<TableChangeMessage> BuildTableChangeMessage(const std::string& server, const CDataTable& changes,
                                                           int64_t row)
{
    auto message = std::make_unique<TableChangeMessage>();
    message->server = server;
    message->table = changes.GetString(row, "table");
    message->rowKey = changes.GetInt64(row, "rowkey");
    message->operation = changes.GetString(row, "operation");
    // All four pairs are added, empty ones too, so pair k of the change row stays at position k in
    // the message.
    for (int k = 0; k < 4; ++k)
        message->values.AddNameValue(changes.GetString(row, "DataColumnName_" + std::to_string(k)),
                                     changes.GetString(row, "DataColumnValue_" + std::to_string(k)));
    return message;
}

void CCorvisklineEventManager::Dispatch(const std::string& server, const CDataTable& changes)
{
    // Held for the whole batch, so registrations made on another thread wait and take effect from
    // the next batch.
    std::lock_guard guard(*this);
    for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
        try {
            const std::string table = changes.GetString(row, "table");
            CTableRowArray matches;
            m_registrations.FindRowsString("table", table, matches, 0);
            // Failed registrations are gathered and removed after the loop, because removing them
            // at once would shift the row numbers held in matches.
            CTableRowArray gone;
            for (const int64_t registration : matches) {
                // The index compares without regard to case; the registration names the table exactly.
                if (m_registrations.GetString(registration, "table") != table) continue;
                const std::string testColumn = m_registrations.GetString(registration, "testcolumn");
                // An empty test column means no test: the registration gets every change of its
                // table.
                if (!testColumn.empty() &&
                    !MatchesTest(changes, row, testColumn, m_registrations.GetString(registration, "testvalue")))
                    continue;
                // Post takes ownership, so each registration needs its own message and record. Two
                // change rows with three matching registrations each make six messages.
                auto message = std::make_unique<CPostedMessage>(m_registrations.GetInt(registration, "message"));
                message->server = server;
                message->change = BuildTableChangeMessage(server, changes, row);
                const auto window = m_windows.find(m_registrations.GetInt64(registration, "windowhandle"));
                if (window == m_windows.end() || !window->second->Post(std::move(message))) gone.Add(registration);
            }
            // The map entries go first, since their keys are read from the registration rows that
            // the next line removes.
            for (const int64_t registration : gone) m_windows.erase(m_registrations.GetInt64(registration, "windowhandle"));
            m_registrations.RemoveRowList(gone);
        } catch (const std::exception& error) {
            // One row that cannot be read costs that row only.
            ConsoleLog().LogAlways("Change row %lld of %s skipped: %s", static_cast<long long>(row), server.c_str(),
                                   error.what());
        }
    }
}

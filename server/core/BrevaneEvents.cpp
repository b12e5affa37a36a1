// The server object's change delivery: to the partners, the server's own listeners and the
// consoles' event streams; the table registrations, data requests and tree refreshes of consoles.
#include "Brevane.h"

#include "BVDBMgr.h"
#include "CallerContext.h"
#include "ChangeFetch.h"
#include "ConsoleChangeRows.h"
#include "DataTable.h"
#include "LocalCallback.h"
#include "LogFile.h"
#include "ProcedureRights.h"
#include "SyncServices.h"

#include <exception>
#include <map>
#include <optional>

namespace {

constexpr int kConfigDatabase = 0;
constexpr int kHistoryDatabase = 1;

void LogFault(const char* where, const std::exception* error)
{
    GetLogFile().LogAlways("%s failed: %s\n", where, error ? error->what() : "unknown exception");
}

}  // namespace

void CBrevane::SetDatabases(CDBThread* config, CDBThread* history)
{
    m_configDB = config;
    m_historyDB = history;
}

HRESULT CBrevane::RegisterForCallbacks(const std::string& table, int32_t cookie)
{
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    m_callbackMap.AddCookie(table, uint32_t(cookie));
    return S_OK;
}

HRESULT CBrevane::UnregisterForCallbacks(const std::string& table, int32_t cookie)
{
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    m_callbackMap.RemoveCookieFromTable(table, uint32_t(cookie));
    return S_OK;
}

HRESULT CBrevane::CollectData(const std::string& servername, const std::string& table, int32_t cookie,
                              uint32_t collect)
{
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    try {
        std::lock_guard guard(m_lock);
        GetBVDBMgr().CollectData(servername, table, cookie, collect != 0);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::RefreshTree()
{
    if (!IsServing()) return BREVANE_E_NOTREADY;
    if (!MayConnect()) return BREVANE_S_ACCESSDENIED;
    try {
        std::lock_guard guard(m_lock);
        GetBVDBMgr().RefreshTreeFlag = true;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

int CBrevane::TriggerDBChanged(int databaseIndex)
{
    GetLogFile().Log(LOG_DATABASE, "CBrevane::TriggerDBChanged() - local changes\n");
    CDBThread* database = databaseIndex == kConfigDatabase    ? m_configDB.load()
                          : databaseIndex == kHistoryDatabase ? m_historyDB.load()
                                                              : nullptr;
    if (!database) return 0;
    try {
        // Batch by batch until the change tables are empty, so that a backlog never has to fit in
        // memory at once.
        for (bool more = true; more;) {
            CDataTable changes;
            if (database->GetTriggerData(changes) != 0 || changes.GetRowCount() == 0) break;
            more = BatchMayLeaveRows(changes.GetRowCount());
            if (GetSyncServices()->IsMaster()) {
                GetBVDBMgr().Parts().sync->SendChangesToPeers(databaseIndex, changes);
                GetLocalCallback().DispatchChanges(changes);
                FireDBChanged(changes);
            } else {
                GetLocalCallback().DispatchChanges(changes);
            }
        }
    } catch (const std::exception& error) {
        LogFault("Delivering the change rows", &error);
    } catch (...) {
        LogFault("Delivering the change rows", nullptr);
    }
    return 0;
}

int CBrevane::TriggerRemoteDBChanged(int databaseIndex, CDataTable& changes)
{
    GetLogFile().Log(LOG_DATABASE, "CBrevane::TriggerRemoteDBChanged() - remote changes\n");
    try {
        if (databaseIndex != kConfigDatabase && databaseIndex != kHistoryDatabase) return 0;
        CDBThread* history = databaseIndex == kHistoryDatabase ? m_historyDB.load() : nullptr;
        // The server's own history rows travel with the master's, batch by batch.
        for (bool first = true;; first = false) {
            CDataTable own;
            const bool fetched = history && history->GetTriggerData(own) == 0 && own.GetRowCount() > 0;
            if (first) {
                changes.AppendRows(own, 0, own.GetRowCount());
                if (changes.GetRowCount() > 0) FireDBChanged(changes);
            } else if (fetched) {
                FireDBChanged(own);
            }
            if (!fetched || !BatchMayLeaveRows(own.GetRowCount())) break;
        }
    } catch (const std::exception& error) {
        LogFault("Delivering the master's change rows", &error);
    } catch (...) {
        LogFault("Delivering the master's change rows", nullptr);
    }
    return 0;
}

void CBrevane::FireDBChanged(const CDataTable& changes)
{
    const CConsoleChangeRows rows(changes);
    // Consoles registered for the same tables with the same rights get the same bytes: each
    // selection is serialised once.
    std::map<std::pair<std::vector<std::string>, int64_t>, std::vector<std::string>> serialised;
    const size_t slots = m_sinks.GetSlotCount();
    for (size_t slot = 0; slot < slots; ++slot) {
        try {
            std::shared_ptr<IBrevaneEvents30> sink;
            std::optional<CCallerIdentity> caller;
            {
                std::lock_guard guard(m_lock);
                sink = m_sinks.GetSink(slot, &caller);
            }
            if (!sink) continue;
            const int32_t cookie = int32_t(slot) + 1;
            // The rights of the console's caller as they are now; a sink of the server's own sees all.
            int64_t rights = kAllRights;
            if (caller) {
                CCallerScope scope(*caller);
                rights = GetCallerPermissions();
            }
            if ((rights & kRightConnect) != kRightConnect) continue;
            std::vector<std::string> tables;
            m_callbackMap.GetTablesOfCookie(uint32_t(cookie), tables);

            auto key = std::make_pair(std::move(tables), rights);
            auto found = serialised.find(key);
            if (found == serialised.end()) {
                std::vector<std::string> variant = rows.For(key.first, rights);
                found = serialised.emplace(std::move(key), std::move(variant)).first;
            }
            if (found->second.empty()) continue;
            // A failed stream is dropped; its registrations go with it (the sink list's hook).
            if (FAILED(sink->DBChanged(found->second))) m_sinks.Unadvise(cookie, sink.get());
        } catch (const std::exception& error) {
            LogFault("DBChanged to a console", &error);
        } catch (...) {
            LogFault("DBChanged to a console", nullptr);
        }
    }
}

void CBrevane::FireRefreshTree(int32_t value)
{
    m_sinks.FireEach([&](int32_t, IBrevaneEvents30& sink) { return sink.RefreshTree(value); });
}

void CBrevane::FireDisplayMessage(const std::string& title, const std::string& message, int32_t buttons,
                                  int32_t timeout)
{
    m_sinks.FireEach(
        [&](int32_t, IBrevaneEvents30& sink) { return sink.DisplayMessage(title, message, buttons, timeout); });
}

HRESULT CBrevane::RefreshConsoles()
{
    try {
        std::lock_guard guard(m_lock);
        TriggerDBChanged(kConfigDatabase);
        FireRefreshTree(0);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CBrevane::SendDisplayMessage(const std::string& title, const std::string& message, int32_t buttons,
                                     int32_t timeout)
{
    try {
        std::lock_guard guard(m_lock);
        FireDisplayMessage(title, message, buttons, timeout);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

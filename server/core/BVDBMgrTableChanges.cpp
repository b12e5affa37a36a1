// The manager's table-change dispatch: each change of a watched table keeps the manager's
// copies, its worker threads and the report files in line with the database.
#include "BVDBMgr.h"

#include "BrevaneQuery.h"
#include "LocalCallback.h"
#include "LogFile.h"
#include "SyncServices.h"

#include <unistd.h>

#include <cstring>
#include <exception>

namespace {

// Table and column come from the callers as fixed names; just the id varies.
void DeleteById(CDBThread& database, const char* table, const char* column, int64_t id)
{
    CBrevaneQuery query;
    query.SetTable(table, CConstructSql::StatementDelete);
    query.AddWhereInt64(column, id, "=", "");
    query.Execute(database);
}

// The last component of a recorded file name, or empty when it names no file.
std::string FileNameOnly(const std::string& recorded)
{
    // Both kinds of slash count as separators, so names recorded on either platform work:
    // "C:\Reports\sales.rpt" gives "sales.rpt". A name ending in a slash gives an empty text.
    const size_t separator = recorded.find_last_of("/\\");
    std::string name = separator == std::string::npos ? recorded : recorded.substr(separator + 1);
    // These two name folders, not files, and would lead out of the templates folder or to the
    // folder itself.
    return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

void CBVDBMgr::RegisterTableListeners()
{
    // Registered under the main thread's id, the same key by which UnregisterTableListeners
    // removes them all at once. The callbacks capture this, so they must be removed before the
    // manager goes away.
    for (const char* table : kWatchedTables)
        GetLocalCallback().RegisterThread(m_mainThreadId, [this](const dbchanged_data& change) { OnTableChanged(change); },
                                          table);
}

void CBVDBMgr::UnregisterTableListeners() { GetLocalCallback().UnregisterThread(m_mainThreadId); }

void CBVDBMgr::OnTableChanged(const dbchanged_data& change)
{
    // Changes made during the start are skipped, since the start loads the same tables itself.
    if (StartingFlag()) return;
    CDBThread* database = GetConfigDB();
    if (!database) return;
    // An exception from one change is logged with its table and row, so the changes that follow
    // are still handled.
    try {
        const std::string& table = change.table;
        const std::string& operation = change.operation;
        if (table == "Terminals") {
            OnTerminalsChanged(change);
        } else if (table == "Tree") {
            OnTreeChanged(change);
        } else if (table == "Users") {
            OnUsersChanged(change);
        } else if (table == "UserTree") {
            OnUserTreeChanged(change);
        } else if (table == "CameraTree") {
            OnCameraTreeChanged(change);
        } else if (table == "BrevaneConfig") {
            // An update reloads mail and the cache before sync is started, so StartSync runs with
            // the new settings in place, and only if a row exists.
            if (operation == "update") {
                m_parts.mail->Reload();
                RefreshSettingsCache();
                Lock(INFINITE);
                const bool hasRow = SettingsCache.GetRowCount() > 0;
                Unlock();
                if (hasRow) StartSync();
            } else if (operation == "insert") {
                RefreshSettingsCache();
            }
            // Set for every kind of change to the settings, including a delete, and the retention
            // times are read again as well.
            TftpSettingsChangedFlag = true;
            ReadLogTimes();
        } else if (table == "TerminalServerGroups") {
            OnTerminalServerGroupsChanged(change);
        } else if (table == "TerminalServers") {
            OnTerminalServersChanged(change);
        } else if (table == "ScheduledEvents") {
            // The event's times are removed first, so they are gone when the scheduler hears of
            // the deletion.
            if (operation == "delete") DeleteById(*database, "EventTime", "id", change.rowkey);
            if (operation == "insert" || operation == "update" || operation == "delete")
                m_parts.scheduler->EventChanged(change.rowkey, operation, change.user);
        } else if (table == "BrevanePermissions") {
            ReloadPermissions(*database, true);
        } else if (table == "CorvisklineServers") {
            // The flag makes the next housekeeping pass check the peers without waiting for its
            // count.
            AutoSyncCheckFlag = true;
            m_parts.sync->SetPeersChanged();
        } else if (table == "UnknownUsers") {
            DeleteById(*database, "UnknownUsers", "id", change.rowkey);
        } else if (table == "Reports" && operation == "delete") {
            DeleteReportFile(change, "Reports", "Template");
        } else if (table == "ReportQuery" && operation == "delete") {
            DeleteReportFile(change, "ReportQuery", "File");
        }
    } catch (const std::exception& error) {
        GetLogFile().LogAlways("The change of %s row %lld was not acted on: %s\n", change.table.c_str(),
                               static_cast<long long>(change.rowkey), error.what());
    }
}

void CBVDBMgr::RefreshSettingsCache()
{
    CDBThread* database = GetConfigDB();
    if (!database) return;
    CDataTable settings;
    CBrevaneQuery query;
    query.SetSql("select * from BrevaneConfig");
    // The query runs before the lock is taken, as in LoadDefaults, so readers of the cache do not
    // wait for the database.
    query.ExecuteInto(*database, settings);
    Lock(INFINITE);
    SettingsCache = settings;
    TerminalMonitorEventFlag = settings.GetRowCount() > 0 && settings.GetInt64(0, "LogTermMonitorEvents") != 0;
    Unlock();
}

// Removes the template file of a deleted report row and then, on the master, the rows that name
// the same file. The first value of the change must be the recorded file name.
void CBVDBMgr::DeleteReportFile(const dbchanged_data& change, const char* table, const char* column)
{
    // Only a file of the templates folder, whatever the recorded name holds.
    const std::string name = FileNameOnly(change.data.empty() ? std::string() : change.data[0].GetString());
    // Without this check the path below would be the folder itself.
    if (name.empty()) return;
    // Done on every server, each having its own folder. The result is ignored, so a file that is
    // already gone does not prevent the row cleanup.
    unlink((InstallDirectory + "ReportTemplates/" + name).c_str());
    if (!GetSyncServices()->IsMaster()) return;
    CBrevaneQuery query;
    // fnameonly reduces the bound value to a bare file name before the comparison with the column.
    // The name is bound, not joined into the text, because it comes from the data.
    query.SetSql(std::string("delete from ") + table + " where [" + column + "] = fnameonly(?)");
    query.AddVariable("name", name);
    query.ForwardAlways = true;
    query.Execute(*GetConfigDB());
}

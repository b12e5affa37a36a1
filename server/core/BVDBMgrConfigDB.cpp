/*
 * Opens the configuration database, brings it to a state the manager can work with, and later
 * serves permission reloads, retention times and backups from it. OpenConfigDB drives the start:
 * it starts the database thread, records the server properties, loads the terminal capabilities,
 * adds missing access groups and rights, then fills the in-memory copies through ReloadPermissions
 * and LoadDefaults. ReadInstallDirectory has to run first, because OpenConfigDB uses
 * InstallDirectory for a property and for the path it reports. The one-time steps of a new
 * database are bits in SQLite's user_version, each cleared when its step is taken.
 */
#include "BVDBMgr.h"

#include "BVDB.h"
#include "BrevaneQuery.h"
#include "BrevaneSecurity.h"
#include "CallerPermissions.h"
#include "DatabaseBackup.h"
#include "DnsSettings.h"
#include "EventLogWriter.h"
#include "LogFile.h"
#include "PersistentTables.h"
#include "StringArrayEx.h"

#include <strings.h>

namespace {

constexpr const char* kVersionText = "v4.1";
constexpr int64_t kBuildNumber = 4102;

// A non-null text is stored as a string and the number is then ignored; a null text stores the
// number. The two overloads below choose between them, so callers need not pass a null pointer
// themselves.
void InsertServerProperty(CDBThread& database, const std::string& property, const std::string* text, int64_t number)
{
    CBrevaneQuery query;
    query.SetTable("ServerProperties", CConstructSql::StatementInsert);
    query.AddValueString("Property", property, true);
    if (text) query.AddValueString("Value", *text, true);
    else query.AddValueInt64("Value", number);
    query.Execute(database);
}

void InsertServerProperty(CDBThread& database, const std::string& property, const std::string& text)
{
    InsertServerProperty(database, property, &text, 0);
}

void InsertServerProperty(CDBThread& database, const std::string& property, int64_t number)
{
    InsertServerProperty(database, property, nullptr, number);
}

int Select(CDBThread& database, const std::string& sql, CDataTable& result)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    return query.ExecuteInto(database, result);
}

// The steps of a new database's first start not yet taken (CBVDB::kNewDatabaseSteps); none for a
// database made before they were kept.
int PendingNewDatabaseSteps(CDBThread& database)
{
    // A failed or empty read counts as no step pending, so an unreadable value never causes
    // first-start work to be repeated. The mask drops bits that do not stand for steps.
    CDataTable rows;
    if (Select(database, "PRAGMA user_version", rows) != 0 || rows.GetRowCount() == 0) return 0;
    return static_cast<int>(rows.GetInt64At(0, 0) & CBVDB::kNewDatabaseSteps);
}

// The statement that marks `step` taken, so the next start does not take it again.
std::string StepTakenSql(CDBThread& database, int step)
{
    return "PRAGMA user_version = " + std::to_string(PendingNewDatabaseSteps(database) & ~step);
}

// Why the thread could not give a usable database, or empty when it can.
std::string OpenFailure(CDBThread& database, bool started)
{
    // The start result is checked first, since the open result says something about the file only
    // when the thread ran.
    if (!started) return "its thread did not start";
    switch (const int rc = database.GetOpenResult()) {
    case 0: return {};
    case CBVDB::kNewerSchema: return "it was written by a newer version of Brevane";
    case CBVDB::kNoUsableVersion: return "it holds tables but no readable schema version";
    default: return "it could not be opened (error " + std::to_string(rc) + ")";
    }
}

}  // namespace

void CBVDBMgr::ReadInstallDirectory()
{
    // The service module read the install folder once and put the databases there; the manager
    // takes the same folder rather than reading the setting a second time.
    const auto slash = m_configPath.rfind('/');
    // Keeps the trailing slash, so callers append file names directly: "/srv/app/config.db" gives
    // "/srv/app/". A path without a slash gives an empty folder, and the names built from it are
    // then relative to the working directory.
    InstallDirectory = slash == std::string::npos ? std::string() : m_configPath.substr(0, slash + 1);
}

// Returns 0 when the database is ready and 1 when the start cannot go on, which is the case
// without a path, without a usable database or without terminal capabilities. An empty path means
// the configured one.
int CBVDBMgr::OpenConfigDB(CDBThread& database, const std::string& path)
{
    const std::string file = path.empty() ? m_configPath : path;
    if (file.empty()) {
        WriteEventLog(EVENTLOG_ERROR_TYPE, "No configuration database path is set");
        return 1;
    }
    database.SetDatabaseFile(file);
    const std::string failure = OpenFailure(database, database.StartThread());
    if (!failure.empty()) {
        WriteEventLogF(EVENTLOG_ERROR_TYPE, "Configuration database %s not opened: %s", file.c_str(), failure.c_str());
        return 1;
    }
    database.DeferChangeNotify(false);

    // A damaged database is reported but still used; only the event log tells of it. SQLite
    // answers a sound file with the single row "ok", and the first row is otherwise the first
    // problem found.
    CDataTable check;
    if (Select(database, "pragma integrity_check", check) == 0 && check.GetRowCount() > 0 &&
        check.GetColumnCount() > 0 && strcasecmp(check.GetStringAt(0, 0).c_str(), "ok") != 0)
        WriteEventLogF(EVENTLOG_ERROR_TYPE, "Database is corrupt: %s", check.GetStringAt(0, 0).c_str());

    InsertServerProperty(database, "WorkingDirectory", InstallDirectory);
    InsertServerProperty(database, "Brevane Version", kVersionText);
    InsertServerProperty(database, "Brevane Buildnumber", kBuildNumber);
    // UpdateUptime issues an UPDATE, which would match nothing unless this row existed. StartTime,
    // set next, is the point it counts from.
    InsertServerProperty(database, "Brevane Uptime", int64_t{0});
    StartTime = SteadyNow();

    const std::string termcap = InstallDirectory + "termcap.db";
    // Success is 1 here, unlike the 0 used by the database calls. The path above is built just for
    // the message.
    if (m_files->LoadTermcapAtStart(database) != 1) {
        WriteEventLogF(EVENTLOG_ERROR_TYPE, "Terminal Capabilities Database not Found or corrupt (Looked for %s)",
                       termcap.c_str());
        return 1;
    }
    m_files->InstallAllModules(database);
    m_files->InstallAllReports(database);
    // Adds the groups that are missing by name and leaves existing rows as they are, so this can
    // run on every start without creating duplicates or undoing changes to a group.
    for (const std::string& group : DefaultAccessGroups()) {
        CBrevaneQuery query;
        query.SetTable("AccessGroups", CConstructSql::StatementSelect);
        query.AddColumn("*");
        query.AddWhereString("Name", group, "=", "", true);
        CDataTable rows;
        query.ExecuteInto(database, rows);
        if (rows.GetRowCount() > 0) continue;
        query.Reset();
        query.SetTable("AccessGroups", CConstructSql::StatementInsert);
        query.AddValueString("Name", group, true);
        query.AddValueInt64("SystemGroup", 1);
        query.Execute(database);
    }
    // Taken on the first start that gets this far, which a start stopped before it leaves to the next.
    if (PendingNewDatabaseSteps(database) & CBVDB::kStepDefaultRights) AddDefaultPermissions(database);
    // Has to follow the default rights, so that a first start already loads them into the security
    // table.
    ReloadPermissions(database, true);
    LoadDefaults(database);
    ReadDnsSettings(database);
    return 0;
}

void CBVDBMgr::AddDefaultPermissions(CDBThread& database)
{
    // In one transaction with the mark of the step taken: a start stopped halfway adds them all
    // again, never twice.
    CStringArrayEx statements;
    // Collects the rows as SQL text instead of running them one by one, because the rights and the
    // step mark must be committed together.
    for (const GroupRightsDefault& row : DefaultGroupRights()) {
        CConstructSql insert;
        insert.SetTable("BrevanePermissions", CConstructSql::StatementInsert);
        insert.AddValueString("GroupName", row.groupName, true);
        insert.AddValueInt64("Permissions", row.permissions);
        statements.Add(insert.GetSql());
    }
    statements.Add(StepTakenSql(database, CBVDB::kStepDefaultRights));
    database.ExecuteQueries(statements, nullptr, nullptr, "System", kAllRights, 0);
}

// True tells the caller to run the import now. Once the mark is written, later calls return false,
// as does a call on a database that has no such step pending.
bool CBVDBMgr::TakeOldConfigImportStep(CDBThread& database)
{
    if (!(PendingNewDatabaseSteps(database) & CBVDB::kStepOldConfigImport)) return false;
    // Marked taken before it runs: an import stopped halfway is not run again over its own rows.
    CStringArrayEx statements;
    statements.Add(StepTakenSql(database, CBVDB::kStepOldConfigImport));
    database.ExecuteQueries(statements, nullptr, nullptr, "System", kAllRights, 0);
    return true;
}

void CBVDBMgr::ReloadPermissions(CDBThread& database, bool refresh)
{
    // A failure is logged and not passed on. If the read throws, the security table keeps its
    // previous rows and the caller continues.
    try {
        // Read before taking the security lock, so it is never held across a database request.
        CDataTable rows;
        Select(database, "select * from BrevanePermissions", rows);
        CBrevaneSecurity& security = GetBrevaneSecurity();
        security.Lock();
        security.GetPermissionTable() = rows;
        security.UnLock();
        // Called after UnLock, so neither branch enters the security object while this method
        // holds its lock.
        if (refresh) security.ReloadAccessGroups();
        else security.InvalidateCache();
    } catch (const std::exception& error) {
        GetLogFile().Log(LOG_SECURITY, "Reloading the permissions failed: %s\n", error.what());
    }
}

void CBVDBMgr::LoadDefaults(CDBThread& database)
{
    LoadTrees(database);

    CDataTable settings;
    Select(database, "select * from BrevaneConfig", settings);
    // Other code reads the settings from row 0, so an empty table first gets a row with id 1. It
    // is read back rather than built here, which brings in the column defaults the database
    // applied.
    if (settings.GetRowCount() == 0) {
        CBrevaneQuery insert;
        insert.SetSql("insert into BrevaneConfig (id) values (1)");
        insert.Execute(database);
        Select(database, "select * from BrevaneConfig", settings);
    }
    // The queries are finished by now, so the manager's lock covers just the assignment. The flag
    // is derived under the same lock to stay in step with the cached row.
    Lock(INFINITE);
    SettingsCache = settings;
    TerminalMonitorEventFlag = settings.GetRowCount() > 0 && settings.GetInt64(0, "LogTermMonitorEvents") != 0;
    Unlock();

    CStringArrayEx statements;
    for (const PropertyDefault& row : DefaultSystemConfig()) {
        CConstructSql insert;
        insert.SetTable("SystemConfig", CConstructSql::StatementInsert);
        // IGNORE leaves a property that is already stored untouched, so defaults fill gaps and do
        // not overwrite configured values.
        insert.SetConflictAction("IGNORE");
        insert.AddValueString("Property", row.property, true);
        insert.AddValueString("Value", row.value, true);
        statements.Add(insert.GetSql());
    }
    database.ExecuteQueries(statements, nullptr, nullptr, "System", kAllRights, 0);

    CopyArpTable(database, false);

    CDataTable servers, groups;
    Select(database, "select * from TerminalServers", servers);
    // The schema is applied before Load hands the table to the cache; keep this order for the
    // groups below too.
    database.ApplyTableSchema(servers, "TerminalServers");
    TerminalServerCache.Load(servers);
    Select(database, "select * from TerminalServerGroups", groups);
    database.ApplyTableSchema(groups, "TerminalServerGroups");
    TerminalServerGroupCache.Load(groups);

    m_parts.integrity->CheckTerminalIntegrity(database);
}

void CBVDBMgr::ReadDnsSettings(CDBThread& database)
{
    const DnsSettings dns = ReadDnsSettingsFile("/etc/resolv.conf");
    InsertServerProperty(database, "DomainName", dns.domain);
    InsertServerProperty(database, "NameServer", dns.nameServers);
}

// Copies both retention times from the settings row to the history thread. Without a database or a
// row the thread keeps the values it has.
void CBVDBMgr::ReadLogTimes()
{
    CDBThread* database = GetConfigDB();
    if (!database) return;
    CDataTable times;
    Select(*database, "select LogTime, EventLogTime from BrevaneConfig", times);
    if (times.GetRowCount() == 0) return;
    m_historyThread.SetHistoryRetention(times.GetDouble(0, "LogTime"));
    m_historyThread.SetEventRetention(times.GetDouble(0, "EventLogTime"));
}

void CBVDBMgr::BackupConfigDB()
{
    // The copy lies beside the original, "config.db" becoming "config.db.bak". A failure goes to
    // both logs and does not stop the caller.
    const std::string target = m_configPath + ".bak";
    if (const int rc = CopyConfigDB(target); rc != 0) {
        GetLogFile().Log(LOG_DATABASE, "Backup of the configuration database to %s failed (%d)\n", target.c_str(), rc);
        WriteEventLogF(EVENTLOG_WARNING_TYPE, "Backup of the configuration database to %s failed (error %d)",
                       target.c_str(), rc);
    }
}

int CBVDBMgr::CopyConfigDB(const std::string& target) { return BackupDatabase(m_configThread, target); }

// With save true the rows of terminalarp go to arptable, as Housekeeping does periodically; with
// false they come back at start. Rows with the same key are replaced, while rows found only in the
// target stay.
void CBVDBMgr::CopyArpTable(CDBThread& database, bool save)
{
    CBrevaneQuery query;
    query.SetSql(save ? "insert or replace into arptable select * from terminalarp"
                      : "insert or replace into terminalarp select * from arptable");
    query.Execute(database);
}

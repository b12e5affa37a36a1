/*
 * Copies the configuration database into a file and returns an empty string on success or the
 * error text on failure. The steps share one error string: the target is resolved first, the copy
 * runs only while that string is empty, and a failure of either step goes to both the log file and
 * the event log.
 */
#include "StoredProcedures.h"

#include "DatabaseBackup.h"
#include "EventLog.h"
#include "LocalTimeFormat.h"
#include "LogFile.h"
#include "ProcedureServices.h"
#include "ReportEnvironment.h"
#include "ServerFiles.h"

#include <sqlite3.h>

std::string CStoredProcedures::BackupConfiguration(CDBThread& db, const std::string& outputName)
{
    const CServerFiles* files = GetProcedureServices()->ServerFiles();
    const ReportEnvironment environment = GetReportEnvironment();
    const time_t now = environment.clock ? environment.clock() : time(nullptr);
    std::string error;
    std::string target;
    if (!files) {
        error = "The install folder is not known";
    } else {
        // A name given by the caller goes through the same time formatting as the default pattern.
        const std::string name = FormatLocalTime(
            outputName.empty() ? files->InstallDirectory().Path() + "CorvisklineConfigBackup_%Y_%m_%d_%H_%M.db"
                               : outputName,
            now);
        // An empty target means the name was refused, so the copy below is skipped.
        target = files->InstallDirectory().ResolveDestination(name);
        if (target.empty())
            error = "Backup file '" + name + "' refused: outside the install folder or one of the server's own files";
    }
    if (error.empty()) {
        if (const int rc = BackupDatabase(db, target); rc != 0)
            error = "Backup of the configuration database to " + target + " failed: " + sqlite3_errstr(rc);
    }
    if (!error.empty()) {
        GetLogFile().LogAlways("%s\n", error.c_str());
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, error);
    }
    return error;
}

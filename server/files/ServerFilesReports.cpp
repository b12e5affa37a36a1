/*
 * Copies report templates and query files into the template folder and records them in their
 * database tables. The two install calls differ only in the refusal text and the registration
 * method they pass to InstallReport, which copies first and then runs that method on the copy. At
 * start InstallAllReports does without the copy and runs the same registration methods over what
 * the folder holds.
 */
#include "BrevaneQuery.h"
#include "EventLog.h"
#include "FileHelpers.h"
#include "HTMLReport.h"
#include "LogFile.h"
#include "ServerFiles.h"

#include <exception>

namespace {

using Register = int (CServerFiles::*)(const std::string&, CDBThread&, std::string&);

std::string NotFound(const std::string& path) { return "Report file '" + path + "' not found"; }

}  // namespace

int CServerFiles::InstallReport(const std::string& source, std::string& error, bool overwrite, bool move,
                                const char* alreadyInstalled, Register registerFile)
{
    std::string destination = ReportTemplateFolder() + GetFileNameFromPath(DiskPath(source));
    const int copied = m_folder.CopyToInstallDirectory(source, destination, overwrite, move);
    // -1 means the file is there and overwrite is off. Other copy failures return 1 and leave
    // error as it was.
    if (copied == -1) {
        error = alreadyInstalled;
        return 4;
    }
    if (copied != 0) return 1;
    // Registration reads the copy, not the source, which a move may have taken away.
    return (this->*registerFile)(destination, m_thread, error);
}

int CServerFiles::InstallReportFile(const std::string& source, std::string& error, bool overwrite, bool move)
{
    return InstallReport(source, error, overwrite, move, "Report already installed", &CServerFiles::RegisterReport);
}

int CServerFiles::InstallReportQueryFile(const std::string& source, std::string& error, bool overwrite, bool move)
{
    return InstallReport(source, error, overwrite, move, "Report Query already installed",
                         &CServerFiles::RegisterReportQuery);
}

int CServerFiles::RegisterReport(const std::string& path, CDBThread& thread, std::string& error)
{
    CHTMLReport report;
    if (!report.LoadFile(path)) {
        error = NotFound(path);
        return -1;
    }
    // The description and type added below are read from the report after this call, so it must
    // stay ahead of them.
    report.ReadHead();
    CBrevaneQuery query;
    query.SetTable("Reports", CConstructSql::StatementReplace);
    query.AddValueString("Description", report.reportDescription, true);
    query.AddValueString("Type", report.reportType, true);
    query.AddValueString("Template", GetFileNameFromPath(path), true);
    // A failed query is logged and still gives 0. -1 is kept for a file that cannot be loaded, so
    // at start only such files get an event-log warning.
    if (const int rc = query.Execute(thread); rc != 0)
        GetLogFile().LogAlways("Report %s could not be registered: %d\n", path.c_str(), rc);
    return 0;
}

int CServerFiles::RegisterReportQuery(const std::string& path, CDBThread& thread, std::string& error)
{
    CHTMLSqlQueryFile file(path, GetFileNameFromPath(path));
    // Loading serves as a check here; only the file name goes into the table.
    if (!file.Load(path)) {
        error = NotFound(path);
        return -1;
    }
    CBrevaneQuery query;
    query.SetTable("ReportQuery", CConstructSql::StatementReplace);
    query.AddValueString("File", GetFileNameFromPath(path), true);
    if (const int rc = query.Execute(thread); rc != 0)
        GetLogFile().LogAlways("Report query %s could not be registered: %d\n", path.c_str(), rc);
    return 0;
}

void CServerFiles::InstallAllReports(CDBThread& thread)
{
    const std::string folder = ReportTemplateFolder();
    for (const auto& [pattern, registerFile] : {std::pair<const char*, Register>{"*Template.html", &CServerFiles::RegisterReport},
                                                {"*.sql", &CServerFiles::RegisterReportQuery}}) {
        // The try sits inside the pattern loop: an exception drops the rest of that pattern's
        // files, but a failure among the templates does not keep the queries from being
        // registered.
        try {
            std::vector<std::string> names;
            GetSortedFileList(folder + pattern, names);
            for (const std::string& name : names) {
                std::string error;
                if ((this->*registerFile)(folder + name, thread, error) != 0)
                    WriteEventLogEntry(EVENTLOG_WARNING_TYPE, error);
            }
        } catch (const std::exception& e) {
            GetLogFile().LogAlways("Report registration stopped: %s\n", e.what());
        }
    }
}

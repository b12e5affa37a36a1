/*
 * Turns a terminal-capability file into database rows, at start from the installed file and on an
 * install from a new one. An install builds all its statements first, then stages the file, runs
 * the statements and renames the staged file into place last. A failure before the rename leaves
 * the installed file where it was.
 */
#include "ConstructSql.h"
#include "DBThread.h"
#include "EventLog.h"
#include "LogFile.h"
#include "ServerFiles.h"
#include "StringArrayEx.h"
#include "Termcap.h"

#include <cstdio>

namespace {

const char* const kTermcapName = "termcap.db";
// Where a new capability file waits while its rows are written.
const char* const kStagedTermcapName = "termcap.db.new";
const char* const kInstallError = "Error loading Terminal Capabilities Database file";

void AddDeleteAll(CStringArrayEx& statements, const char* table)
{
    CConstructSql remove;
    remove.SetTable(table, CConstructSql::StatementDelete);
    statements.push_back(remove.GetSql());
}

}  // namespace

int CServerFiles::LoadTermcap(const std::string& path, CStringArrayEx& statements)
{
    // The leading :: picks the free function; without it this method would call itself without
    // end.
    return ::LoadTermcap(path, statements);
}

int CServerFiles::LoadTermcapAtStart(CDBThread& thread)
{
    CStringArrayEx statements;
    if (LoadTermcap(m_folder.Path() + kTermcapName, statements) != 1) return 0;
    const int rc = RunAsSystem(thread, statements);
    if (rc != 0) GetLogFile().LogAlways("Terminal capabilities could not be written: %d\n", rc);
    // 1 is success here, unlike the install below, where it is failure.
    return rc == 0 ? 1 : 0;
}

int CServerFiles::InstallTermcapFile(const std::string& source, std::string& error, bool move)
{
    const auto fail = [&] {
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, std::string(kInstallError) + " '" + source + "'");
        error = kInstallError;
        return 1;
    };
    CStringArrayEx statements;
    // The deletes lead the list, so the old rows go and the new ones arrive in the one transaction
    // RunAsSystem makes.
    AddDeleteAll(statements, "TerminalCapabilities");
    AddDeleteAll(statements, "CameraCapabilities");
    // The source is parsed before the copy below, so a bad file is refused before a move can take
    // it away.
    if (LoadTermcap(source, statements) != 1) return fail();

    // The new file takes the place of the old one only once its rows are in.
    std::string staged = m_folder.Path() + kStagedTermcapName;
    if (m_folder.CopyToInstallDirectory(source, staged, true, move) != 0) return fail();
    if (const int rc = RunAsSystem(m_thread, statements); rc != 0) {
        GetLogFile().LogAlways("Terminal capabilities of %s could not be written: %d\n", source.c_str(), rc);
        std::remove(staged.c_str());
        return fail();
    }
    const std::string installed = m_folder.Path() + kTermcapName;
    if (std::rename(staged.c_str(), installed.c_str()) != 0) {
        GetLogFile().LogAlways("%s could not replace %s\n", staged.c_str(), installed.c_str());
        return fail();
    }
    RaiseInstallEvent("INSTALLTERMCAPEVENT", "New termcap installed");
    return 0;
}

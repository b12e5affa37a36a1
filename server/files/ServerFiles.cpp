#include "ServerFiles.h"

#include "DBThread.h"
#include "EventLog.h"
#include "LogFile.h"
#include "ServerManagerServices.h"
#include "StringArrayEx.h"

#include <chrono>

namespace {

// The services the restore stopped end before the database changes under them; one held in a
// call is not waited for longer than this.
constexpr std::chrono::milliseconds kStopWaitLimit{200};

}  // namespace

CServerFiles::CServerFiles(std::string installDirectory, CDBThread& configThread)
    : m_folder(std::move(installDirectory)), m_thread(configThread), m_transfers(m_folder)
{
}

void CServerFiles::RaiseInstallEvent(const std::string& eventName, const std::string& text)
{
    if (m_installEvent) {
        m_installEvent(eventName, text);
        return;
    }
    GetLogFile().LogAlways("Event %s (%s) not raised: no event handler\n", eventName.c_str(), text.c_str());
}

int CServerFiles::RunAsSystem(CDBThread& thread, const CStringArrayEx& statements)
{
    thread.DeferChangeNotify(false);
    const int rc = thread.ExecuteQueriesAsSystem(statements, nullptr, 0);
    thread.DeferChangeNotify(true);
    return rc;
}

int CServerFiles::RestoreConfiguration(const std::string& path, int64_t rightsMask)
{
    return ReplaceConfiguration(path, [&] { return m_thread.RestoreDatabase(path, rightsMask); });
}

int CServerFiles::InstallConfigurationCopy(const std::string& path, int64_t rightsMask, const std::string& keepAs,
                                           int& keptResult)
{
    // The file came whole just now: what SQLite left beside a file of its name, an install cut
    // short, belongs to that one and would make this one unreadable or be played back into it.
    CInstallDirectory::RemoveDatabaseSideFiles(path);
    // The file's check and upgrade take their time before anything stops.
    std::string prepared;
    if (const int rc = m_thread.PrepareCopy(path, prepared); rc != 0) {
        GetLogFile().LogAlways("Configuration copy %s refused: %d\n", path.c_str(), rc);
        return rc;
    }
    return ReplaceConfiguration(path,
                                [&] { return m_thread.InstallCopy(prepared, rightsMask, keepAs, keptResult); });
}

int CServerFiles::ReplaceConfiguration(const std::string& path, const std::function<int()>& replace)
{
    CServerManagerServices* manager = m_serverManager;
    if (!manager) {
        GetLogFile().LogAlways("Configuration restore from %s refused: the server manager is not there\n",
                               path.c_str());
        return -1;
    }
    manager->SetStarting(true);
    manager->StopThreads(false);
    manager->ClearEvenloadTables();
    manager->WaitForStoppedThreads(kStopWaitLimit);
    const int rc = replace();
    if (rc == 0) {
        manager->ReloadSettings();
        CStringArrayEx clear;
        clear.push_back("DELETE FROM TerminalArp");
        m_thread.ExecuteQueriesAsSystem(clear, nullptr, 0);
    } else {
        GetLogFile().LogAlways("Configuration restore from %s failed: %d\n", path.c_str(), rc);
    }
    // The threads and the load rows come back whether or not the file was taken.
    manager->InitEvenloadLoad();
    manager->StartThreads(false);
    if (rc == 0) manager->SetConfigurationReplaced();
    manager->SetStarting(false);
    if (rc == 0) manager->ReloadPermissions(true);
    return rc;
}

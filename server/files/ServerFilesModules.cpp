/*
 * Installs encrypted module files, registers them in the database, and hands out the data part of
 * an installed one. An install copies the file into the folder, decrypts it there, splits text
 * from data and turns the text into one batch of SQL statements. ReadModuleData shares the
 * decrypting and splitting but touches no database. InstallAllModules sends files that already lie
 * in the folder through the ordinary install, so that path has to cope with source and target
 * being the same file.
 */
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "EventLog.h"
#include "FileHelpers.h"
#include "FilePtr.h"
#include "InstallName.h"
#include "LogFile.h"
#include "ModuleFile.h"
#include "PassPhrases.h"
#include "PegwitDecrypt.h"
#include "ServerFiles.h"
#include "StringArrayEx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>

namespace {

const char* const kAlreadyInstalled = "Module already installed";

// Device and inode are compared, so two spellings of one path, or a link to it, count as the same
// file. If either cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first{}, second{};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The decrypted content of a module file; false when it does not open or decrypt.
bool DecryptModule(const std::string& path, std::vector<uint8_t>& buffer, size_t& size)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    // A throw during decryption becomes the same false as an error code, so one bad file does not
    // end the loop in InstallAllModules.
    try {
        return PegwitDecryptFile(std::move(file), buffer, size, GetModulePassPhrase()) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<std::string> CServerFiles::ModuleColumns(CDBThread& thread)
{
    CDataTable info;
    std::vector<std::string> columns;
    if (thread.GetTableInfo("Modules", info) != 0) return columns;
    for (int64_t row = 0; row < info.GetRowCount(); ++row) columns.push_back(info.GetString(row, "name"));
    return columns;
}

bool CServerFiles::ModuleRegistered(CDBThread& thread, const std::string& id)
{
    CBrevaneQuery query;
    query.SetTable("Modules", CConstructSql::StatementSelect);
    query.AddColumn("ModId");
    query.AddWhereString("ModId", id, "=", "AND", true);
    CDataTable rows;
    return query.ExecuteInto(thread, rows) == 0 && rows.GetRowCount() > 0;
}

int CServerFiles::InstallModule(CDBThread& thread, const std::string& source, std::string& error, bool upgrade,
                                bool move)
{
    std::string installed;
    // Worked out before the copy, since a move may leave nothing at the source to compare.
    const bool inPlace = SameFile(source, m_folder.Path() + GetFileNameFromPath(DiskPath(source)));
    // upgrade doubles as the overwrite flag; without it, a file of that name already there gives
    // -1 and the caller gets 4.
    const int copied = m_folder.CopyToInstallDirectory(source, installed, upgrade, move);
    if (copied == -1) {
        error = kAlreadyInstalled;
        return 4;
    }
    if (copied != 0) return 1;
    // DecryptModule answers false both for a file that does not open and for one that does not
    // decrypt; this probe separates the two into 1 and 2.
    if (!FilePtr(std::fopen(installed.c_str(), "rb"))) return 1;

    std::vector<uint8_t> buffer;
    size_t size = 0;
    std::string_view text;
    size_t dataOffset = 0;
    if (!DecryptModule(installed, buffer, size) || !SplitModuleContent(buffer.data(), size, text, dataOffset)) {
        error = "Error decrypting module file\n";
        return 2;
    }
    const ModuleDescription module = ParseModuleDescription(text);
    CStringArrayEx statements;
    // An upgrade puts the deletes for the id ahead of the new rows in the same list, while a plain
    // install refuses an id already registered. A module without an id skips both.
    if (!module.id.empty()) {
        if (upgrade) {
            BuildModuleDeletes(module.id, statements);
        } else if (ModuleRegistered(thread, module.id)) {
            // At start the source and the copy are one file, and unlinking it would destroy the
            // installed module itself.
            error = kAlreadyInstalled;
            // A copy left here would be registered at the next start in place of the module we have.
            if (!inPlace) ::unlink(installed.c_str());
            return 4;
        }
    }
    BuildModuleStatements(module, ModuleColumns(thread), statements);
    if (statements.empty()) return 0;
    if (const int rc = thread.ExecuteQueriesAsSystem(statements, nullptr, 0); rc != 0)
        GetLogFile().LogAlways("Module %s could not be registered: %d\n", installed.c_str(), rc);
    return 0;
}

int CServerFiles::InstallModuleFile(const std::string& source, std::string& error, bool upgrade, bool move)
{
    return InstallModule(m_thread, source, error, upgrade, move);
}

void CServerFiles::InstallAllModules(CDBThread& thread)
{
    std::vector<std::string> names;
    GetSortedFileList(m_folder.Path() + "*.mod", names);
    std::string report;
    int type = EVENTLOG_INFORMATION_TYPE;
    try {
        for (const std::string& name : names) {
            const std::string path = m_folder.Path() + name;
            std::string error;
            if (InstallModule(thread, path, error, false, true) == 0) {
                report += "Module Successfully Added " + path + ".\n";
            } else {
                report += "Module install failed : " + path + ".\n";
                type = EVENTLOG_WARNING_TYPE;
            }
        }
    } catch (const std::exception& e) {
        GetLogFile().LogAlways("Module registration stopped: %s\n", e.what());
    }
    WriteEventLogEntry(type, report);
    // Set even when an exception cut the loop short: it says the pass is over, not that each
    // module went in.
    m_modulesRegistered = true;
}

bool CServerFiles::ReadModuleData(const std::string& fileName, std::vector<uint8_t>& data)
{
    data.clear();
    if (fileName.find_first_of("/\\") != std::string::npos) return false;
    const std::optional<std::string> path = ResolveInstallName(m_folder.Path(), fileName);
    std::vector<uint8_t> buffer;
    size_t size = 0;
    std::string_view text;
    size_t dataOffset = 0;
    if (!path || !DecryptModule(*path, buffer, size) || !SplitModuleContent(buffer.data(), size, text, dataOffset))
        return false;
    // size is the encrypted file's whole length, so the data keeps the zeros that follow the
    // plaintext. With dataOffset 100 and size 5000 the caller gets 4900 bytes.
    data.assign(buffer.begin() + long(dataOffset), buffer.begin() + long(size));
    return true;
}

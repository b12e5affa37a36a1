/*
 * Installs uploaded files on the server, lists the install directory and deletes files from it,
 * keeping the servers in step. An upload is looked up by name in the staging folder. The master
 * runs the installer, records an event and offers the file to its peers, while another server
 * hands the upload to the master and passes the master's answer back. The single-purpose installs
 * share one sequence and supply just their installer as a callback; the general file install has
 * its own, because its answers and its handling of the upload differ. Callers read the outcome
 * from the output table.
 */
#include "StoredProcedures.h"

#include "DataTable.h"
#include "FileHelpers.h"
#include "InstallName.h"
#include "LogFile.h"
#include "ProcedureAnswers.h"
#include "ProcedureServices.h"
#include "SecretFile.h"
#include "ServerFiles.h"
#include "SyncServices.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Shared by the install and delete answers, so a caller sees the same text for a lost master link
// in both.
const char* const kNoMaster = "No connection to the master server";

// What an installer left: whether it took the file, the event text and the `Result` text.
struct InstallOutcome
{
    // Decides whether the file is offered to the peers; a failed install goes no further than this
    // server.
    bool installed = false;
    std::string description;
    std::string result;
};

// An upload counts only by its file name, read from the staging folder; empty for a name that
// cannot be a staged file.
std::string StagedUpload(const CServerFiles& files, const std::string& uploaded)
{
    // Folders in the uploaded name are dropped, so "a/b/x.bin" is looked up as "x.bin" in the
    // staging folder. "." and ".." are refused because, joined to that folder, they would name a
    // directory.
    const std::string name = GetFileNameFromPath(uploaded);
    if (name.empty() || name == "." || name == "..") return {};
    return files.InstallDirectory().StagingFolder() + name;
}

void RemoveUpload(const std::string& path)
{
    // A file that is already gone counts as removed and is not logged. The empty path that
    // StagedUpload gives for a refused name is skipped.
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT)
        GetLogFile().LogAlways("Uploaded file %s not removed: %s\n", path.c_str(), std::strerror(errno));
}

void AddInstallEvent(const char* parameter, const char* value, const std::string& userName,
                     const std::string& description)
{
    GetProcedureServices()->AddEventHistory("System", {parameter, value, "system", 0, "system", userName, description});
}

// The master's answer for the upload; false, with the answer "No connection to the master server"
// and the upload kept, when there is no master link or the master did not answer.
bool AskMaster(const std::string& path, const std::string& kind, std::string& answer)
{
    // Zero means that the master replied, not that it installed the file: `answer` may still hold
    // its error text. Callers have to look at both.
    if (GetSyncServices()->SendFileToMaster(path, kind, answer) == 0) return true;
    GetLogFile().LogAlways("Install of %s (%s) not done: no connection to the master server; the upload is kept\n",
                           path.c_str(), kind.c_str());
    answer = kNoMaster;
    return false;
}

CServerFiles* Files()
{
    // Null until the server's files are available, so each caller tests the pointer and answers in
    // its own way.
    CServerFiles* files = GetProcedureServices()->ServerFiles();
    if (!files) GetLogFile().LogAlways("File procedure refused: the server's files are not available\n");
    return files;
}

// The steps every install of one file takes around its installer.
void InstallOne(const std::string& uploaded, const std::string& kind, const char* parameter, bool refresh,
                const std::string& userName, CDataTable& output,
                const std::function<InstallOutcome(CServerFiles&, const std::string& path)>& install)
{
    CServerFiles* files = Files();
    if (!files) {
        AnswerResult(output, "Error");
        return;
    }
    const std::string path = StagedUpload(*files, uploaded);
    // Another server than the master installs nothing itself and records no event here; the caller
    // gets the master's answer.
    if (!GetSyncServices()->IsMaster()) {
        std::string answer;
        // An empty reply from the master becomes the success text for firmware, so the caller
        // reads the same words as after an install on the master. For other kinds the empty text
        // is passed on; for a module that is also the local success answer.
        if (AskMaster(path, kind, answer) && answer.empty() && kind == "firmware")
            answer = "Firmware Installed Successfully";
        AnswerResult(output, answer);
        return;
    }
    const InstallOutcome outcome = install(*files, path);
    // The order matters: the file is offered to the peers after the local install has succeeded. A
    // true result keeps the staged file, because it is the one being sent; in all other cases it
    // is removed below.
    const bool sending = outcome.installed && GetSyncServices()->SendFileToPeers(path, kind);
    AddInstallEvent(parameter, "Install", userName, outcome.description);
    if (!sending) RemoveUpload(path);
    // Asked for by the report and configuration installs, and done whether or not the installer
    // succeeded.
    if (refresh) GetProcedureServices()->RequestRefresh();
    AnswerResult(output, outcome.result);
}

}  // namespace

void CStoredProcedures::InstallModule(const std::string& uploaded, bool overwrite, CDataTable& output,
                                      const std::string& userName)
{
    InstallOne(uploaded, "module", "Module", false, userName, output, [&](CServerFiles& files, const std::string& path) {
        std::string message;
        const int rc = files.InstallModuleFile(path, message, overwrite, false);
        // Success is reported to the caller as an empty result, and a failure as the installer's
        // message.
        if (rc == 0) return InstallOutcome{true, "Module " + GetFileNameFromPath(path) + " installed", ""};
        return InstallOutcome{false, "Module " + path + " install failed. " + message, message};
    });
}

void CStoredProcedures::InstallTermcap(const std::string& uploaded, CDataTable& output, const std::string& userName)
{
    InstallOne(uploaded, "termcap", "TermCap", false, userName, output, [&](CServerFiles& files, const std::string& path) {
        std::string message;
        // The outcome has two texts: the event names the file, while the caller gets a fixed
        // sentence or, on failure, the installer's message alone.
        if (files.InstallTermcapFile(path, message, false) == 0)
            return InstallOutcome{true, "Terminal Capabilities Database '" + GetFileNameFromPath(path) + "' installed",
                                  "Terminal Capabilities database installed successfully"};
        return InstallOutcome{false, "Terminal Capabilities Database '" + path + "' install failed. " + message,
                              message};
    });
}

void CStoredProcedures::InstallFirmware(const std::string& uploaded, CDataTable& output, const std::string& userName)
{
    InstallOne(uploaded, "firmware", "Firmware", false, userName, output,
               [&](CServerFiles& files, const std::string& path) {
                   std::string message;
                   if (files.InstallFirmwareFile(path, message, false) == 0)
                       return InstallOutcome{true, "Firmware " + GetFileNameFromPath(path) + " installed",
                                             "Firmware Installed Successfully"};
                   return InstallOutcome{false, "Firmware " + path + " install failed. " + message, message};
               });
}

void CStoredProcedures::InstallReportFile(const std::string& uploaded, bool queryFile, CDataTable& output,
                                          const std::string& userName)
{
    // `queryFile` picks both the kind sent to other servers and the installer used here. The two
    // must stay paired, or master and peers would be told a different kind from the one installed
    // locally.
    InstallOne(uploaded, queryFile ? "reportquery" : "report", "Report", true, userName, output,
               [&](CServerFiles& files, const std::string& path) {
                   std::string message;
                   const int rc = queryFile ? files.InstallReportQueryFile(path, message, true, false)
                                            : files.InstallReportFile(path, message, true, false);
                   const std::string name = GetFileNameFromPath(path);
                   // The installer's message is the answer in both cases, so success can be told
                   // from failure by the event text but not by a fixed result word.
                   if (rc == 0) return InstallOutcome{true, "Report " + name + " installed", message};
                   return InstallOutcome{false, "Report " + name + " install failed", message};
               });
}

void CStoredProcedures::InstallConfiguration(const std::string& uploaded, int64_t rightsMask, CDataTable& output,
                                             const std::string& userName)
{
    InstallOne(uploaded, "config", "Configuration", true, userName, output,
               [&](CServerFiles& files, const std::string& path) {
                   // The answer is the return code as text: "0" for success, "-1" when the upload
                   // name was refused. In that case the restore is not started at all.
                   const int rc = path.empty() ? -1 : files.RestoreConfiguration(path, rightsMask);
                   const std::string name = GetFileNameFromPath(path);
                   if (rc == 0) return InstallOutcome{true, "Configuration database restored from " + name, "0"};
                   return InstallOutcome{false, "Configuration database restore from " + name + " failed",
                                         std::to_string(rc)};
               });
}

void CStoredProcedures::InstallFile(const std::string& uploaded, const std::string& destination, bool overwrite,
                                    CDataTable& output, const std::string& userName)
{
    // The answer row is set to "ERROR" before any work, so a return that writes nothing leaves a
    // valid answer. Later steps overwrite row 0 with "OK" or the master's reply.
    AnswerResultRows(output, 1, "ERROR", "");
    CServerFiles* files = Files();
    if (!files) return;
    const std::string path = StagedUpload(*files, uploaded);
    if (!GetSyncServices()->IsMaster()) {
        std::string answer;
        // The destination takes the place of the kind in the request to the master. The staged
        // copy is dropped when the reply is exactly "OK"; after another reply it stays.
        if (AskMaster(path, destination, answer) && answer == "OK") RemoveUpload(path);
        output.SetString(0, "Result", answer);
        return;
    }
    std::string target;
    // EACCES stands unless a branch below replaces it, so a destination that NormalizeInstallName
    // rejects ends as a refusal. With an empty destination, a missing upload name gives ENOENT
    // instead.
    int rc = EACCES;
    if (destination.empty()) {
        rc = path.empty() ? ENOENT : files->CopyToInstallDirectory(path, target, overwrite, false);
    } else if (const std::optional<std::string> name = NormalizeInstallName(destination); name && !path.empty()) {
        target = files->InstallDirectory().Path() + *name;
        rc = files->CopyToInstallDirectory(path, target, overwrite, false);
    }
    if (rc != 0) {
        GetLogFile().LogAlways("File %s not installed to '%s' (%d); the upload is kept\n", path.c_str(),
                               destination.c_str(), rc);
        return;
    }
    output.SetString(0, "Result", "OK");
    AddInstallEvent("File", "Install", userName, "File " + GetFileNameFromPath(path) + " installed");
    if (!GetSyncServices()->SendFileToPeers(path, destination)) RemoveUpload(path);
}

namespace {

bool IsSecretPath(const std::string& path)
{
    // The file is judged through an open descriptor. A symbolic link fails to open because of
    // O_NOFOLLOW, and a failed open counts as secret, so what cannot be examined is hidden.
    // O_NONBLOCK keeps a FIFO in the folder from blocking the call.
    const CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd.Get() < 0 || IsSecretFile(fd.Get(), path);
}

}  // namespace

void CStoredProcedures::FileList(const std::string& path, const std::string& mask, CDataTable& output,
                                 bool showDatabases)
{
    output.Clear();
    output.AddColumn("File", 1);
    CServerFiles* files = Files();
    if (!files || mask.find_first_of("/\\") != std::string::npos) return;
    std::string folder = files->InstallDirectory().Path();
    // An empty path, or one made of slashes alone, means the install directory itself. Another
    // path must resolve inside it, or the list stays empty.
    if (path.find_first_not_of("/\\") != std::string::npos) {
        const std::optional<std::string> inside = ResolveInstallName(folder, path);
        if (!inside) return;
        folder = *inside + "/";
    }
    // "*.*" is every file, also one without an extension.
    std::vector<std::string> names;
    GetSortedFileList(folder + (mask == "*.*" ? "*" : mask), names);
    // Protected names are tested in the install directory itself. The same name in a subfolder is
    // judged by the two checks that follow.
    const bool top = folder == files->InstallDirectory().Path();
    for (const std::string& name : names) {
        bool hidden = top && IsProtectedInstallFile(name);
        // A match anywhere in the name hides the file, with case respected: "old-termcap.txt" is
        // hidden, "Termcap.txt" is not hidden by this test. `showDatabases` does not lift it.
        for (const char* own : {"Corviskline", "Brevane", "termcap", "firmware.vyx"})
            hidden = hidden || name.find(own) != std::string::npos;
        // This test comes last because it opens the file; names already hidden skip it.
        hidden = hidden || (!showDatabases && IsSecretPath(folder + name));
        if (!hidden) output.SetString(output.AddRows(1), "File", name);
    }
}

void CStoredProcedures::DeleteFile(const std::vector<std::string>& names, CDataTable& output,
                                   const std::string& userName)
{
    // The shared pointer is held for the whole call, so the role test and the deletion that
    // follows use the same service object.
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    if (sync->IsMaster()) {
        if (CServerFiles* files = Files()) {
            // The local deletion fills the answer; the peers are told afterwards and add nothing
            // to it.
            files->DeleteFiles(names, &output);
            sync->DeleteFilesOnPeers(names, userName);
        } else {
            // The answer has one row per requested name, so three names give three error rows.
            AnswerResultRows(output, int64_t(names.size()), "Error", "Unknown error");
        }
    } else if (sync->DeleteFilesOnMaster(names, userName, &output) != 0) {
        GetLogFile().LogAlways("Files not deleted: no connection to the master server\n");
        AnswerResultRows(output, int64_t(names.size()), "Error", kNoMaster);
    }
    // One event stands for the whole call, however many names were given.
    AddInstallEvent("File", "Delete", userName, "File Deletion");
}

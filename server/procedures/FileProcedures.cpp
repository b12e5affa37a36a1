/*
 * Handlers that install, list, back up and delete files on the server. Each copies its arguments
 * out of the input, passes its rights step and then calls the procedure, which gets the output
 * table or, for a backup, returns an error text. The install handlers share MayInstall, which both
 * decides and sets the user name that they pass on, so it must run before the install call.
 */
#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

#include "StringEx.h"

#include <vector>

namespace {

// Installs run as the server; the rights step reports who asked.
bool MayInstall(CProcedureCall& call, std::string& user)
{
    // Whatever the caller's string held is replaced, then the rights step may put another name
    // there.
    user = "system";
    return call.AllowedOrDenied(kRightInstallFiles, &user);
}

std::string OptionalText(const CDataTable& input, const char* column, const char* absent)
{
    // Only a missing row or column gives the default. A cell that is present but empty is returned
    // as it is, so an empty mask does not become *.*.
    if (input.GetRowCount() == 0 || input.FindColumnIndex(column) < 0) return absent;
    return input.GetString(0, column);
}

}  // namespace

void RunInstallModule(CProcedureCall& call)
{
    // Path and flag are rows 0 and 1 of the same column, unlike RunInstallFile, which reads them
    // from two columns of row 0.
    const std::string path = call.TextAt(0);
    // One row means overwrite; a second row says whether to.
    const bool overwrite = call.input.GetRowCount() < 2 || EqualNoCase(call.input.GetStringAt(1, 0), "YES");
    std::string user;
    if (!MayInstall(call, user)) return;
    call.procs.InstallModule(path, overwrite, call.output, user);
}

void RunInstallTermcap(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    std::string user;
    if (MayInstall(call, user)) call.procs.InstallTermcap(path, call.output, user);
}

void RunInstallFirmware(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    std::string user;
    if (MayInstall(call, user)) call.procs.InstallFirmware(path, call.output, user);
}

void RunInstallConfiguration(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    std::string user;
    // The caller's rights go along as a value of their own, beside the name, since this procedure
    // takes both.
    if (MayInstall(call, user)) call.procs.InstallConfiguration(path, call.procs.GetPermissions(), call.output, user);
}

void RunInstallReportFile(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    std::string user;
    // The flag is all that separates this handler from RunInstallReportQueryFile, which passes
    // true.
    if (MayInstall(call, user)) call.procs.InstallReportFile(path, false, call.output, user);
}

void RunInstallReportQueryFile(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    std::string user;
    if (MayInstall(call, user)) call.procs.InstallReportFile(path, true, call.output, user);
}

void RunFileList(CProcedureCall& call)
{
    const std::string mask = OptionalText(call.input, "mask", "*.*");
    const std::string path = OptionalText(call.input, "path", "");
    if (!call.Allowed(kRightRead)) return;
    // The read right is enough for a listing; the administer right refuses nothing here and only
    // goes along as a flag.
    call.procs.FileList(path, mask, call.output, call.procs.HasPermission(kRightAdminister));
}

void RunInstallFile2(CProcedureCall& call)
{
    struct Row
    {
        std::string source;
        std::string destination;
        bool overwrite;
    };
    // Every row is copied before the rights step and the first install, so a cell that raises
    // while being read stops the call before any file is touched.
    std::vector<Row> rows;
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row)
        rows.push_back({call.input.GetString(row, "src"), call.input.GetString(row, "dest"),
                        call.input.GetInt(row, "overwrite") != 0});
    std::string user;
    if (!MayInstall(call, user)) return;
    // One answer row: the last install's.
    for (const Row& row : rows) call.procs.InstallFile(row.source, row.destination, row.overwrite, call.output, user);
}

void RunInstallFile(CProcedureCall& call)
{
    const std::string path = call.TextAt(0);
    // This comparison is exact, so yes in small letters leaves overwrite false, while
    // RunInstallModule ignores case.
    const bool overwrite = call.TextAt(1) == "YES";
    std::string user;
    if (MayInstall(call, user)) call.procs.InstallFile(path, "", overwrite, call.output, user);
}

void RunBackupConfigurationDirect(CProcedureCall& call)
{
    const std::string name = call.input.GetRowCount() > 0 ? call.input.GetString(0, "OutputFile") : std::string();
    // Scheduled events run with their owner's rights.
    std::string user = "system";
    if (!call.AllowedOrDeniedEach(kRightAdminister, &user, 1, "Error")) return;
    // An empty text means success and leaves the output as it was; otherwise it becomes the Error
    // cell of a single row.
    if (const std::string error = call.procs.BackupConfiguration(call.db, name); !error.empty())
        AnswerError(call.output, error);
}

void RunDeleteFile(CProcedureCall& call)
{
    std::vector<std::string> names;
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row) names.push_back(call.input.GetString(row, "filename"));
    std::string user = "system";
    // A refusal answers one row for each name, so three files give three rows and an input without
    // rows gives the columns alone. Here Result holds Error and the Error column holds Access
    // Denied.
    if (!call.AllowedOrDeniedEach(kRightInstallFiles, &user, int64_t(names.size()), "Error")) return;
    call.procs.DeleteFile(names, call.output, user);
}

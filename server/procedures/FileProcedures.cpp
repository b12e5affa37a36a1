#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

#include "StringArrayEx.h"

namespace {

// Installs run as the server; the rights step reports who asked.
void RunInstall(CProcedureCall& call)
{
    std::string user = "system";
    if (!call.AllowedOrDenied(kRightInstallFiles, &user)) return;
    call.NotAvailable();
}

void RunInstallNamedFile(CProcedureCall& call)
{
    call.TextAt(0);
    RunInstall(call);
}

}  // namespace

void RunInstallModule(CProcedureCall& call)
{
    call.TextAt(0);
    if (call.input.GetRowCount() > 1) call.input.GetStringAt(1, 0);
    RunInstall(call);
}

void RunInstallTermcap(CProcedureCall& call) { RunInstallNamedFile(call); }

void RunInstallFirmware(CProcedureCall& call) { RunInstallNamedFile(call); }

void RunInstallConfiguration(CProcedureCall& call) { RunInstallNamedFile(call); }

void RunInstallReportFile(CProcedureCall& call) { RunInstallNamedFile(call); }

void RunInstallReportQueryFile(CProcedureCall& call) { RunInstallNamedFile(call); }

void RunFileList(CProcedureCall& call)
{
    if (!call.Allowed(kRightRead)) return;
    call.NotAvailable();
}

void RunInstallFile2(CProcedureCall& call)
{
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row)
    {
        call.input.GetString(row, "src");
        call.input.GetString(row, "dest");
        call.input.GetInt(row, "overwrite");
        RunInstall(call);
    }
}

void RunInstallFile(CProcedureCall& call)
{
    call.TextAt(0);
    call.TextAt(1);
    RunInstall(call);
}

void RunBackupConfigurationDirect(CProcedureCall& call)
{
    if (call.input.GetRowCount() > 0) call.input.GetString(0, "OutputFile");
    call.NotAvailable();
}

void RunDeleteFile(CProcedureCall& call)
{
    CStringArrayEx names;
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row) names.Add(call.input.GetString(row, "filename"));
    std::string user = "system";
    if (!call.AllowedOrDeniedEach(kRightInstallFiles, &user, int64_t(names.size()), "Error")) return;
    call.NotAvailable();
}

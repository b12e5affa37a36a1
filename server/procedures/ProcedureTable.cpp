/*
 * Maps procedure names to handler functions through a constant table and a linear search. The
 * dispatcher's Execute asks FindProcedure for the entry, then calls its `run` pointer with a
 * CProcedureCall that carries the dispatcher, the database thread and the input and output tables.
 */
#include "ProcedureTable.h"

#include "ProcedureHandlers.h"
#include "StringEx.h"

namespace {

// A handler can be reached by name only through a row here; the dispatcher ignores a name it
// cannot find and still returns true, so a forgotten row shows up as a call that does nothing. Two
// names may share a handler, as ModuleList and ModuleListDirect do, while the other "Direct" names
// have handlers of their own. Names must differ by more than letter case, since the first match
// wins and a later twin would never run.
const ProcedureEntry kProcedures[] = {
    {"DelTable", RunDelTable},
    {"ModuleList", RunModuleList},
    {"ModuleListDirect", RunModuleList},
    {"ModuleParameterList", RunModuleParameterList},
    {"IntegrityCheck", RunIntegrityCheck},
    {"TerminalProps", RunTerminalProps},
    {"TerminalProps2", RunTerminalProps2},
    {"UserProps", RunUserProps},
    {"UserProps2", RunUserProps2},
    {"TerminalDefaults", RunTerminalDefaults},
    {"ExtendedTerminalDefaults", RunExtendedTerminalDefaults},
    {"OverlayDefaults", RunOverlayDefaults},
    {"CameraDefaults", RunCameraDefaults},
    {"UserDefaults", RunUserDefaults},
    {"VMHostDefaults", RunVMHostDefaults},
    {"VMServerDefaults", RunVMServerDefaults},
    {"CopyTerminal", RunCopyTerminal},
    {"ChangeUserPassword", RunChangeUserPassword},
    {"ValidateUserPassword", RunValidateUserPassword},
    {"ExecOnTerminal", RunExecOnTerminal},
    {"ExecOnTerminalDirect", RunExecOnTerminalDirect},
    {"InstallModule", RunInstallModule},
    {"InstallTermcap", RunInstallTermcap},
    {"InstallFirmware", RunInstallFirmware},
    {"InstallConfiguration", RunInstallConfiguration},
    {"InstallReportFile", RunInstallReportFile},
    {"InstallReportQueryFile", RunInstallReportQueryFile},
    {"FileList", RunFileList},
    {"InstallFile2", RunInstallFile2},
    {"InstallFile", RunInstallFile},
    {"ResetSession", RunResetSession},
    {"TerminateProcess", RunTerminateProcess},
    {"SendMessage", RunSendMessage},
    {"DisconnectSession", RunDisconnectSession},
    {"DisableTerminalServer", RunDisableTerminalServer},
    {"EnableTerminalServer", RunEnableTerminalServer},
    {"EnableTerminalServerDirect", RunEnableTerminalServerDirect},
    {"DisableTerminalServerDirect", RunDisableTerminalServerDirect},
    {"DisableTerminal", RunDisableTerminal},
    {"EnableTerminal", RunEnableTerminal},
    {"DisableUser", RunDisableUser},
    {"EnableUser", RunEnableUser},
    {"SendTerminalMessage", RunSendTerminalMessage},
    {"ResetTerminalSessions", RunResetTerminalSessions},
    {"ResetTerminalSessionsDirect", RunResetTerminalSessionsDirect},
    {"TerminalServerList", RunTerminalServerList},
    {"ClearEventLog", RunClearEventLog},
    {"GetPermittedGroups", RunGetPermittedGroups},
    {"ShutdownServer", RunShutdownServer},
    {"ShutdownServerDirect", RunShutdownServerDirect},
    {"RunReport", RunRunReport},
    {"RunReportDirect", RunRunReportDirect},
    {"BackupConfigurationDirect", RunBackupConfigurationDirect},
    {"ValidateWindowsCredentials", RunValidateWindowsCredentials},
    {"DeleteFile", RunDeleteFile},
    {"ChooseClosestVideoMode", RunChooseClosestVideoMode},
    {"GetHostIPInfo", RunGetHostIPInfo},
    {"InsertTerminalCommands", RunInsertTerminalCommands},
    {"InsertVirtualObjectCommands", RunInsertVirtualObjectCommands},
    {"PickInitialCamera", RunPickInitialCamera},
    {"GetBrevaneRoles", RunGetBrevaneRoles},
};

}  // namespace

std::span<const ProcedureEntry> Procedures() { return kProcedures; }

// The result points into the static table, so it stays valid for the life of the program and the
// caller must not free it.
const ProcedureEntry* FindProcedure(std::string_view name)
{
    // Whole names are compared, so one name being the start of another does no harm: "installfile"
    // passes over "InstallFile2" and stops at "InstallFile".
    for (const ProcedureEntry& procedure : kProcedures)
        if (EqualNoCase(name, procedure.name)) return &procedure;
    return nullptr;
}

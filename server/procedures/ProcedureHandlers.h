#pragma once
// The handlers of the procedure table, grouped by subject in their own files. A handler reads its
// arguments first (a missing cell raises std::invalid_argument before anything else happens), then
// runs its rights step, then its body.
struct CProcedureCall;

// Attributes, defaults, cameras and video modes.
void RunModuleList(CProcedureCall& call);
void RunModuleParameterList(CProcedureCall& call);
void RunIntegrityCheck(CProcedureCall& call);
void RunTerminalProps(CProcedureCall& call);
void RunTerminalProps2(CProcedureCall& call);
void RunUserProps(CProcedureCall& call);
void RunUserProps2(CProcedureCall& call);
void RunTerminalDefaults(CProcedureCall& call);
void RunExtendedTerminalDefaults(CProcedureCall& call);
void RunOverlayDefaults(CProcedureCall& call);
void RunCameraDefaults(CProcedureCall& call);
void RunUserDefaults(CProcedureCall& call);
void RunVMHostDefaults(CProcedureCall& call);
void RunVMServerDefaults(CProcedureCall& call);
void RunCopyTerminal(CProcedureCall& call);
void RunGetPermittedGroups(CProcedureCall& call);
void RunChooseClosestVideoMode(CProcedureCall& call);
void RunPickInitialCamera(CProcedureCall& call);

// Users and credentials.
void RunChangeUserPassword(CProcedureCall& call);
void RunValidateUserPassword(CProcedureCall& call);
void RunValidateWindowsCredentials(CProcedureCall& call);

// Commands to terminals, terminal servers and users.
void RunExecOnTerminal(CProcedureCall& call);
void RunExecOnTerminalDirect(CProcedureCall& call);
void RunResetSession(CProcedureCall& call);
void RunTerminateProcess(CProcedureCall& call);
void RunSendMessage(CProcedureCall& call);
void RunDisconnectSession(CProcedureCall& call);
void RunDisableTerminalServer(CProcedureCall& call);
void RunEnableTerminalServer(CProcedureCall& call);
void RunEnableTerminalServerDirect(CProcedureCall& call);
void RunDisableTerminalServerDirect(CProcedureCall& call);
void RunDisableTerminal(CProcedureCall& call);
void RunEnableTerminal(CProcedureCall& call);
void RunDisableUser(CProcedureCall& call);
void RunEnableUser(CProcedureCall& call);
void RunResetTerminalSessions(CProcedureCall& call);
void RunResetTerminalSessionsDirect(CProcedureCall& call);
void RunTerminalServerList(CProcedureCall& call);
void RunShutdownServer(CProcedureCall& call);
void RunShutdownServerDirect(CProcedureCall& call);
void RunInsertTerminalCommands(CProcedureCall& call);
void RunInsertVirtualObjectCommands(CProcedureCall& call);

// Files, reports and backups.
void RunInstallModule(CProcedureCall& call);
void RunInstallTermcap(CProcedureCall& call);
void RunInstallFirmware(CProcedureCall& call);
void RunInstallConfiguration(CProcedureCall& call);
void RunInstallReportFile(CProcedureCall& call);
void RunInstallReportQueryFile(CProcedureCall& call);
void RunFileList(CProcedureCall& call);
void RunInstallFile2(CProcedureCall& call);
void RunInstallFile(CProcedureCall& call);
void RunRunReport(CProcedureCall& call);
void RunRunReportDirect(CProcedureCall& call);
void RunBackupConfigurationDirect(CProcedureCall& call);
void RunDeleteFile(CProcedureCall& call);

// The server itself.
void RunDelTable(CProcedureCall& call);
void RunSendTerminalMessage(CProcedureCall& call);
void RunClearEventLog(CProcedureCall& call);
void RunGetHostIPInfo(CProcedureCall& call);
void RunGetBrevaneRoles(CProcedureCall& call);

#pragma once
// The bodies of the server's stored procedures. Consoles, scripts and the scheduler reach them
// through CSecuredStoredProcedures, which checks rights first; the server's own threads call them
// directly, without a rights check. Every body runs its SQL on the configuration database thread.
#include "GroupTrees.h"

#include <cstdint>
#include <string>
#include <vector>

class CDataTable;
class CDBThread;
class CHTMLSqlQueryFile;
class CInt64Array;
class CSqlVariableArray;
class CStringArrayEx;

class CStoredProcedures
{
public:
    virtual ~CStoredProcedures() = default;

    // Defaults: the output becomes the attribute rows of a new object of the kind, all marked
    // added, with object id -1. A table whose columns cannot be read gives an empty output.
    void TerminalDefaults(CDBThread& db, CDataTable& output);
    // The terminal rows followed by the multi-monitor ones.
    void ExtendedTerminalDefaults(CDBThread& db, CDataTable& output);
    void UserDefaults(CDBThread& db, CDataTable& output);
    void CameraDefaults(CDBThread& db, CDataTable& output);
    // `InitialCamera` names a camera of the configuration, "0" when there is none.
    void OverlayDefaults(CDBThread& db, CDataTable& output);
    void VMHostDefaults(CDBThread& db, CDataTable& output);
    void VMServerDefaults(CDBThread& db, CDataTable& output);

    // Append one attribute row; cells of columns the table lacks are skipped.
    static void AddTerminalAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                     const std::string& value, const std::string& type, bool fromGroup);
    // Users have no value type: `type` is written nowhere.
    static void AddUserAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                 const std::string& value, const std::string& type, bool fromGroup);
    static void AddCameraAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                   const std::string& value);
    static void AddOverlayAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                    const std::string& value);
    static void AddVMHostAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                   const std::string& value);
    static void AddVMServerAttribute(CDataTable& table, int64_t objectId, const std::string& attribute,
                                     const std::string& value);

    // The camera to show first for a camera or camera group (0 or less: the whole camera tree):
    // the camera itself, else the first camera below it in the tree's pre-order; -1 for none.
    int64_t PickInitialCamera(CDBThread& db, int64_t startId);
    // The first camera of the node's subtree, the node included, by the kind table (`CameraId`,
    // `Type`); -1 for none. Walks the server's camera tree under its lock.
    static int64_t FindFirstCamera(int64_t startId, const CDataTable& kinds);

    // Drops the table as the given user with the given rights; the authorizer decides. The
    // server's bookkeeping tables and the runtime tables are never dropped. Success writes
    // nothing; a failure answers `Result` "Error" with the reason in `Error`.
    void DelTable(CDBThread& db, const std::string& table, const std::string& userName, int64_t rightsMask,
                  CDataTable& output);

    // Effective attribute values: the attribute rows of the objects (all objects without an id
    // list; only the named attributes with 1 to 9 names) with `GroupValue`, the value that
    // applies, and `ValueFromGroup`, the imposing group's id or 0. The group nearest the root
    // wins; an imposed attribute the object lacks is appended. More than 8 ids select their whole
    // range. The tree is read one walk at a time; no lock is held while the database is waited on.
    void ResolveProperties(CDBThread& db, const std::string& table, const std::string& keyColumn,
                           CGroupTrees::TreeKind tree, const CInt64Array* ids, const CStringArrayEx* names,
                           CDataTable& result);
    void GetTerminalProperties(CDBThread& db, int64_t terminalId, const CStringArrayEx* names, CDataTable& result);
    void GetTerminalsProperties(CDBThread& db, const CInt64Array* terminalIds, const CStringArrayEx* names,
                                CDataTable& result);
    // The user side logs a failure and keeps what was built.
    void GetUserProperties(CDBThread& db, int64_t userId, const CStringArrayEx* names, CDataTable& result);
    void GetUsersProperties(CDBThread& db, const CInt64Array* userIds, const CStringArrayEx* names,
                            CDataTable& result);

    // Of the candidate terminal-server groups, those visible to the terminal (and the user, when
    // its id is not negative). False when the terminal or user is refused or there is no candidate.
    bool GetPermittedGroups(CDBThread& db, int64_t terminalId, int64_t userId, const CInt64Array& groupIds,
                            CInt64Array& visible);
    // The `V1` of the capability VIDEO row closest to the requested mode; "" without VIDEO rows.
    std::string ChooseClosestVideoMode(const std::string& mode, const CDataTable& capabilities);

    // The module installations that apply to the terminal, from the root's down to its own, each
    // marked whether it comes from a group and whether the terminal's model meets its
    // requirements. No columns for a terminal without a model; columns only for one outside the tree.
    void ModuleList(CDBThread& db, int64_t terminalId, CDataTable& output);
    // The properties of one installation as they apply to the terminal: the default, overridden
    // by each group from the top down, then by the terminal's own setting. The output is left as
    // it was for a terminal outside the tree.
    void ModuleParameterList(CDBThread& db, int64_t terminalId, int64_t installId, CDataTable& output);

    // Brings terminals (every one for an empty list) in line with their model: monitor and screen
    // counts, video mode, module requirements and settings; removes configured modules that are
    // no longer installed, once this start's module registration has run. Changes are reported
    // as `Result` lines when a report table is given; writes are forwarded to the master.
    void CheckTerminalIntegrity(CDBThread& db, const CInt64Array& terminalIds, CDataTable* report);

    // A new terminal in the source's place in the tree with the source's attribute rows, but its
    // own name (also as user name), MAC address and model and an empty password. The result is
    // one `Id` row with the new id; it is left as it was when the source has no tree row or the
    // copy could not be stored (then nothing is left behind).
    void DuplicateTerminal(CDBThread& db, int64_t sourceId, const std::string& newName, const std::string& newMac,
                           const std::string& newModel, CDataTable& result);

    // Reports from the templates of "ReportTemplates/" into "Reports/" (ReportEnvironment.h).
    // The output becomes `OutputFile` and `Error`: the report's name, then the files its includes
    // name; every failure's text in `Error` of row 0.
    void RunReport(CDBThread& db, const CDataTable& input, CDataTable& output, const std::string& userName);
    // Reads `File`, `OutputFile` and `Variables` of row 0 and appends the answer rows.
    void GenerateReport(CDBThread& db, const CDataTable& input, const std::string& userName, CDataTable& output);
    // Writes the report; `outputNames` holds the requested name (or none) and becomes the answered
    // names. The failures' text, empty when none.
    std::string BuildReport(CDBThread& db, const std::string& templateName, const std::string& userName,
                            const CSqlVariableArray& variables, CStringArrayEx& outputNames);
    // Runs one item as the user with the rights into its result table; false with the reason.
    bool RunReportItem(CDBThread& db, CHTMLSqlQueryFile& item, const CSqlVariableArray& variables,
                       const std::string& userName, int64_t rightsMask, std::string& error);

    // True when the password meets the policy: the rows (`Attribute`, `Value`) of `policy` when
    // given, else the user's effective values. With `mustDiffer` the stored password is refused.
    // `message` is emptied on success and holds the reason otherwise.
    bool CheckPasswordPolicy(CDBThread& db, int64_t userId, const std::string& password, std::string& message,
                             const CDataTable* policy, bool mustDiffer);
    // Checks the user's policy, then stores the password scrambled, its change time and
    // "RequirePasswordChange" "NO" (on the master). False with the reason in `message` when the
    // policy refuses it, the user has no rows or nothing could be stored.
    bool SetUserPassword(CDBThread& db, int64_t userId, const std::string& password, std::string& message);

    // Command rows for the monitors and vCenter threads, written as the system on the master and
    // carrying the issuer's name and rights. One `LastInsertRowId` row per input row goes to the
    // output when given; the last new row id, or -1 (nothing written) when a required column is
    // missing.
    int64_t InsertTerminalCommands(CDBThread& db, const CDataTable& input, const std::string& userName,
                                   int64_t rightsMask, CDataTable* output);
    int64_t InsertVirtualObjectCommands(CDBThread& db, const CDataTable& input, const std::string& userName,
                                        int64_t rightsMask, CDataTable* output);

    // Commands issued by an acting user; overridable, since who that user is decides what the
    // terminals later allow.
    // Queues the command for the terminal or every terminal of the group, with the issuer's rights.
    virtual void ExecOnTerminal(CDBThread& db, int64_t id, const std::string& command, const std::string& userName,
                                int64_t rightsMask);
    // Queues a session reset for the terminal or group and everything below it.
    virtual void ResetTerminalSessions(CDBThread& db, int64_t id, const std::string& userName);

    // Commands queued on the monitor of a terminal server, which carries them out later. The
    // output answers "OK" when a running monitor took the command, else an error row.
    void ResetSession(const std::string& server, int32_t sessionId, const std::string& userName, CDataTable& output);
    void DisconnectSession(const std::string& server, int32_t sessionId, CDataTable& output);
    // Ids given as text read as decimal numbers ("abc" is 0).
    void TerminateProcess(const std::string& server, const std::string& processId, const std::string& userName,
                          CDataTable& output);
    void SendMessage(const std::string& server, const std::string& sessionId, const std::string& message,
                     const std::string& userName, CDataTable& output);
    // The output is touched only when no running monitor took the command.
    void ShutdownServer(int64_t serverId, bool reboot, CDataTable& output);
    // One `Servers` row per terminal server of the domain; none when they cannot be enumerated.
    void TerminalServerList(const std::string& domain, CDataTable& output);
    // The local host's name or one of its IPv4 addresses, in any letter case.
    virtual bool IsLocalHost(const std::string& host);

    // Out of service or back: the terminal server's `Disabled` column, with an event row; the
    // `Disabled` attribute of the terminal or user and every object below it in its tree.
    void SetTerminalServerDisabled(CDBThread& db, int64_t serverId, bool disable, const std::string& userName);
    void SetTerminalsDisabled(CDBThread& db, int64_t id, bool enable);
    void SetUsersDisabled(CDBThread& db, int64_t id, bool enable);
    // Tells every terminal whose monitor connection is up the addresses of the disabled terminal
    // servers, joined by ";".
    void BroadcastDisabledTerminalServers(CDBThread& db);

    // Installs of an uploaded file, taken by its file name from the staging folder "tmp/". On the
    // master: the kind's installer, an event row, the offer to the partners; elsewhere the master's
    // answer. The output becomes one `Result` row.
    void InstallModule(const std::string& uploaded, bool overwrite, CDataTable& output, const std::string& userName);
    void InstallTermcap(const std::string& uploaded, CDataTable& output, const std::string& userName);
    void InstallFirmware(const std::string& uploaded, CDataTable& output, const std::string& userName);
    void InstallReportFile(const std::string& uploaded, bool queryFile, CDataTable& output,
                           const std::string& userName);
    // Replaces the configuration; refused unless `rightsMask` may write every restored table.
    void InstallConfiguration(const std::string& uploaded, int64_t rightsMask, CDataTable& output,
                              const std::string& userName);
    // A plain file to `destination` (relative to the install folder; empty: the upload's name).
    // The output becomes `Result` ("OK", "ERROR" or the master's answer) and `Error`. The upload is
    // kept after a failure, for the repeat with overwrite.
    void InstallFile(const std::string& uploaded, const std::string& destination, bool overwrite, CDataTable& output,
                     const std::string& userName);
    // `File` rows: the names of the install folder's (or its subfolder `path`'s) files matching the
    // mask, the server's own files left out, and database copies and the old configuration file
    // (SecretFile.h) too unless `showDatabases`.
    void FileList(const std::string& path, const std::string& mask, CDataTable& output, bool showDatabases);
    // `Result` and `Error` per name; the partners delete the same names.
    void DeleteFile(const std::vector<std::string>& names, CDataTable& output, const std::string& userName);

    // A checked online copy of the configuration database, written under the output name (empty:
    // "CorvisklineConfigBackup_%Y_%m_%d_%H_%M.db") expanded as a date format. The name must lie in
    // the install folder and name none of the server's own files. Empty when written, else why not;
    // a failed copy leaves an older file of that name as it was.
    std::string BackupConfiguration(CDBThread& db, const std::string& outputName);
    // One `Result` ("valid" or "invalid") and `Error` (the logon's code in hexadecimal) row per
    // `domain`, `user`, `password` row; a refusal is logged with the caller's name.
    void ValidateWindowsCredentials(const CDataTable& input, CDataTable& output, const std::string& userName);
    // 0 when the account ("domain\user", or the user alone) may log on with the password, else
    // the logon error code consoles know (1326 wrong name or password, 1793 account expired, 1907
    // password must change, 1311 no authentication service). `error` says why, never with the password.
    virtual int CheckWindowsLogon(const std::string& domain, const std::string& user, const std::string& password,
                                  std::string& error);
};

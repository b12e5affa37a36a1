/*
 * Handlers that act on terminals, terminal servers, sessions and users. Most pass a rights step
 * that answers an Access Denied row and then call the procedure; commands queued for terminals are
 * not refused here but carry the issuer's rights with them. The acting user's name is a local
 * string whose address goes to the rights lookup, which may fill it, so the lookup has to come
 * before the name is used. The Direct variants differ in taking that name from the input through
 * ActingUserFromInput.
 */
#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

namespace {

// Commands queued for terminals carry the issuer's rights; the terminal checks them. An empty
// acting user becomes the caller's name.
int64_t QueuedCommandRights(CProcedureCall& call, std::string& user)
{
    // The rights come from GetPermissions in both branches; a name already given is kept and only
    // labels the command.
    return user.empty() ? call.procs.GetPermissions(&user) : call.procs.GetPermissions();
}

// The name is taken by value because the rights step receives its address and may change it; the
// procedure must get the name as it stands afterwards.
void RunServerSwitch(CProcedureCall& call, bool disable, std::string user)
{
    const int64_t id = call.Int64At(0);
    if (call.AllowedOrDenied(kRightEditTerminalServers, &user))
        call.procs.SetTerminalServerDisabled(call.db, id, disable, user);
}

void RunTerminalSwitch(CProcedureCall& call, bool enable)
{
    const int64_t id = call.Int64At(0);
    if (call.AllowedOrDenied(kRightEditTerminals)) call.procs.SetTerminalsDisabled(call.db, id, enable);
}

void RunUserSwitch(CProcedureCall& call, bool enable)
{
    const int64_t id = call.Int64At(0);
    if (call.AllowedOrDenied(kRightEditUsers)) call.procs.SetUsersDisabled(call.db, id, enable);
}

// The two shutdown procedures name their id column differently, id or server, so the caller passes
// the name.
void RunShutdown(CProcedureCall& call, const char* idColumn, std::string user)
{
    const int64_t id = call.input.GetInt64(0, idColumn);
    // Any value other than 0 asks for a reboot, so -1 does so as well as 1.
    const bool reboot = call.input.GetInt(0, "reboot") != 0;
    if (call.AllowedOrDenied(kRightRebootTerminalServers, &user)) call.procs.ShutdownServer(id, reboot, call.output);
}

}  // namespace

void RunExecOnTerminal(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    const std::string command = call.TextAt(1);
    std::string user;
    // This also fills the empty user, so it stands in its own statement ahead of the call that
    // takes both.
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.ExecOnTerminal(call.db, id, command, user, rights);
}

void RunExecOnTerminalDirect(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    const std::string command = call.TextAt(1);
    // The name is the third cell and is read before anything is queued, so an input of two columns
    // raises instead of queuing. If the result is empty, the next step puts the caller's name in
    // its place.
    std::string user = call.procs.ActingUserFromInput(call.TextAt(2));
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.ExecOnTerminal(call.db, id, command, user, rights);
}

void RunInsertTerminalCommands(CProcedureCall& call)
{
    std::string user;
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.InsertTerminalCommands(call.db, call.input, user, rights, &call.output);
}

void RunInsertVirtualObjectCommands(CProcedureCall& call)
{
    std::string user;
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.InsertVirtualObjectCommands(call.db, call.input, user, rights, &call.output);
}

void RunResetSession(CProcedureCall& call)
{
    const std::string server = call.TextAt(0);
    const int32_t sessionId = call.IntAt(1);
    // This is only the name the rights step starts with; the procedure gets whatever it holds
    // after that step.
    std::string user = "system";
    if (call.AllowedOrDenied(kRightResetSessions, &user)) call.procs.ResetSession(server, sessionId, user, call.output);
}

void RunTerminateProcess(CProcedureCall& call)
{
    const std::string server = call.TextAt(0);
    // The process id stays text here, while the session id in RunResetSession goes through the
    // integer conversion.
    const std::string processId = call.TextAt(1);
    std::string user = "system";
    if (call.AllowedOrDenied(kRightKillProcesses, &user))
        call.procs.TerminateProcess(server, processId, user, call.output);
}

void RunSendMessage(CProcedureCall& call)
{
    const std::string server = call.TextAt(0);
    const std::string sessionId = call.TextAt(1);
    const std::string message = call.TextAt(2);
    std::string user = "system";
    if (call.AllowedOrDenied(kRightRead, &user)) call.procs.SendMessage(server, sessionId, message, user, call.output);
}

void RunDisconnectSession(CProcedureCall& call)
{
    const std::string server = call.TextAt(0);
    const int32_t sessionId = call.IntAt(1);
    std::string user = "system";
    // The name serves the rights step alone here, as the procedure takes no user.
    if (call.AllowedOrDenied(kRightResetSessions, &user)) call.procs.DisconnectSession(server, sessionId, call.output);
}

void RunDisableTerminalServer(CProcedureCall& call) { RunServerSwitch(call, true, "system"); }

void RunEnableTerminalServer(CProcedureCall& call) { RunServerSwitch(call, false, "system"); }

void RunEnableTerminalServerDirect(CProcedureCall& call)
{
    // The name in the second cell is read before RunServerSwitch reads the id and checks the
    // rights, so a missing cell raises before either.
    RunServerSwitch(call, false, call.procs.ActingUserFromInput(call.TextAt(1)));
}

void RunDisableTerminalServerDirect(CProcedureCall& call)
{
    RunServerSwitch(call, true, call.procs.ActingUserFromInput(call.TextAt(1)));
}

void RunDisableTerminal(CProcedureCall& call) { RunTerminalSwitch(call, false); }

void RunEnableTerminal(CProcedureCall& call) { RunTerminalSwitch(call, true); }

void RunDisableUser(CProcedureCall& call) { RunUserSwitch(call, false); }

void RunEnableUser(CProcedureCall& call) { RunUserSwitch(call, true); }

void RunResetTerminalSessions(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    std::string user = "system";
    if (call.AllowedOrDenied(kRightResetSessions, &user)) call.procs.ResetTerminalSessions(call.db, id, user);
}

void RunResetTerminalSessionsDirect(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    std::string user = call.procs.ActingUserFromInput(call.TextAt(1));
    if (call.AllowedOrDenied(kRightResetSessions, &user)) call.procs.ResetTerminalSessions(call.db, id, user);
}

void RunTerminalServerList(CProcedureCall& call)
{
    // An input without rows means an empty domain; without this test TextAt would raise on the
    // missing row.
    const std::string domain = call.input.GetRowCount() > 0 ? call.TextAt(0) : std::string();
    call.procs.TerminalServerList(domain, call.output);
}

void RunShutdownServer(CProcedureCall& call) { RunShutdown(call, "id", "system"); }

// Unlike the other Direct handlers, this one finds its user by column name, not by position.
void RunShutdownServerDirect(CProcedureCall& call) { RunShutdown(call, "server", call.procs.ActingUserFromInput(call.input.GetString(0, "user"))); }

#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

namespace {

// A command on a terminal server that the server itself carries out.
void RunServerCommand(CProcedureCall& call, int64_t required)
{
    std::string user = "system";
    if (!call.AllowedOrDenied(required, &user)) return;
    call.NotAvailable();
}

// The same, for the acting user that a "Direct" procedure names in its input.
void RunDirectCommand(CProcedureCall& call, int64_t required, const std::string& named)
{
    std::string user = call.procs.ActingUserFromInput(named);
    if (!call.AllowedOrDenied(required, &user)) return;
    call.NotAvailable();
}

// Commands queued for terminals carry the issuer's rights; the terminal checks them. An empty
// acting user becomes the caller's name.
int64_t QueuedCommandRights(CProcedureCall& call, std::string& user)
{
    return user.empty() ? call.procs.GetPermissions(&user) : call.procs.GetPermissions();
}

void RunObjectSwitch(CProcedureCall& call, int64_t required)
{
    call.Int64At(0);
    if (!call.AllowedOrDenied(required)) return;
    call.NotAvailable();
}

}  // namespace

void RunExecOnTerminal(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    const std::string command = call.TextAt(1);
    std::string user;
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.ExecOnTerminal(call.db, id, command, user, rights);
}

void RunExecOnTerminalDirect(CProcedureCall& call)
{
    const int64_t id = call.Int64At(0);
    const std::string command = call.TextAt(1);
    std::string user = call.procs.ActingUserFromInput(call.TextAt(2));
    const int64_t rights = QueuedCommandRights(call, user);
    call.procs.ExecOnTerminal(call.db, id, command, user, rights);
}

void RunInsertTerminalCommands(CProcedureCall& call) { call.NotAvailable(); }

void RunInsertVirtualObjectCommands(CProcedureCall& call) { call.NotAvailable(); }

void RunResetSession(CProcedureCall& call)
{
    call.TextAt(0);
    call.IntAt(1);
    RunServerCommand(call, kRightResetSessions);
}

void RunTerminateProcess(CProcedureCall& call)
{
    call.TextAt(0);
    call.TextAt(1);
    RunServerCommand(call, kRightKillProcesses);
}

void RunSendMessage(CProcedureCall& call)
{
    call.TextAt(0);
    call.TextAt(1);
    call.TextAt(2);
    RunServerCommand(call, kRightRead);
}

void RunDisconnectSession(CProcedureCall& call)
{
    call.TextAt(0);
    call.IntAt(1);
    RunServerCommand(call, kRightResetSessions);
}

void RunDisableTerminalServer(CProcedureCall& call)
{
    call.Int64At(0);
    RunServerCommand(call, kRightEditTerminalServers);
}

void RunEnableTerminalServer(CProcedureCall& call)
{
    call.Int64At(0);
    RunServerCommand(call, kRightEditTerminalServers);
}

void RunEnableTerminalServerDirect(CProcedureCall& call)
{
    call.Int64At(0);
    RunDirectCommand(call, kRightEditTerminalServers, call.TextAt(1));
}

void RunDisableTerminalServerDirect(CProcedureCall& call)
{
    call.Int64At(0);
    RunDirectCommand(call, kRightEditTerminalServers, call.TextAt(1));
}

void RunDisableTerminal(CProcedureCall& call) { RunObjectSwitch(call, kRightEditTerminals); }

void RunEnableTerminal(CProcedureCall& call) { RunObjectSwitch(call, kRightEditTerminals); }

void RunDisableUser(CProcedureCall& call) { RunObjectSwitch(call, kRightEditUsers); }

void RunEnableUser(CProcedureCall& call) { RunObjectSwitch(call, kRightEditUsers); }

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
    if (call.input.GetRowCount() > 0) call.TextAt(0);
    call.NotAvailable();
}

void RunShutdownServer(CProcedureCall& call)
{
    call.input.GetInt64(0, "id");
    call.input.GetInt(0, "reboot");
    RunServerCommand(call, kRightRebootTerminalServers);
}

void RunShutdownServerDirect(CProcedureCall& call)
{
    call.input.GetInt64(0, "server");
    call.input.GetInt(0, "reboot");
    RunDirectCommand(call, kRightRebootTerminalServers, call.input.GetString(0, "user"));
}

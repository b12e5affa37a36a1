/*
 * Passes session, process and shutdown requests on to the monitor of a terminal server, and
 * answers which terminal servers a domain has and whether a host is this machine. The requests
 * that name a server go through SendByName, which sends the command and hands the outcome to
 * AnswerSent for the caller's table. Resets, terminations and messages also leave an event row
 * first; a disconnect or shutdown leaves none here.
 */
#include "StoredProcedures.h"

#include "Atoi.h"
#include "DataTable.h"
#include "IPAddress.h"
#include "LogFile.h"
#include "ProcedureAnswers.h"
#include "ProcedureServices.h"
#include "StringEx.h"

#include <climits>
#include <unistd.h>

namespace {

// "OK" when a running monitor took the command; otherwise the caller learns it went nowhere.
void AnswerSent(bool taken, const std::string& server, MonitorCommand code, CDataTable& output)
{
    if (taken)
    {
        AnswerResult(output, "OK");
        return;
    }
    GetLogFile().Log(LOG_COMMANDS, "Command %d for terminal server %s not taken: terminal server not monitored\n",
                     static_cast<int>(code), server.c_str());
    AnswerError(output, "Terminal server not monitored");
}

// The request's event row, written while "LogTermMonitorEvents" is on.
void SessionEvent(const char* parameter, const char* value, const std::string& userName, std::string description)
{
    GetProcedureServices()->AddEventHistory("LogTermMonitorEvents",
                                            {parameter, value, "system", 0, "system", userName, std::move(description)});
}

void SendByName(const std::string& server, MonitorCommand code, int32_t value, const std::string& text,
                CDataTable& output)
{
    AnswerSent(GetProcedureServices()->SendMonitorCommandByName(server, code, value, text), server, code, output);
}

}  // namespace

void CStoredProcedures::ResetSession(const std::string& server, int32_t sessionId, const std::string& userName,
                                     CDataTable& output)
{
    // The event is added before the command is sent, so the row is there even when the answer
    // turns out to be "Terminal server not monitored".
    SessionEvent("Session", "Reset", userName, "Session Id " + std::to_string(sessionId) + " reset");
    SendByName(server, MonitorCommand::LogoffSession, sessionId, "", output);
}

void CStoredProcedures::DisconnectSession(const std::string& server, int32_t sessionId, CDataTable& output)
{
    SendByName(server, MonitorCommand::DisconnectSession, sessionId, "", output);
}

void CStoredProcedures::TerminateProcess(const std::string& server, const std::string& processId,
                                         const std::string& userName, CDataTable& output)
{
    // Parsed once, so the event text and the command carry the same number; SendMessage instead
    // logs its session id as the text it was given.
    const int32_t id = Atoi(processId);
    SessionEvent("Process", "Terminate", userName, "Process Id " + std::to_string(id) + " on server " + server + " terminated");
    SendByName(server, MonitorCommand::TerminateProcess, id, "", output);
}

void CStoredProcedures::SendMessage(const std::string& server, const std::string& sessionId,
                                    const std::string& message, const std::string& userName, CDataTable& output)
{
    SessionEvent("Session", "Message", userName, "Message " + message + " sent to session id " + sessionId);
    SendByName(server, MonitorCommand::SendMessage, Atoi(sessionId), message, output);
}

void CStoredProcedures::ShutdownServer(int64_t serverId, bool reboot, CDataTable& output)
{
    // A shutdown that is taken returns with output untouched, without the "OK" row of the other
    // commands. Only the refusal uses AnswerSent, with the id in place of a server name.
    if (GetProcedureServices()->SendMonitorCommandById(serverId, MonitorCommand::ShutdownServer, reboot ? 1 : 0, ""))
        return;
    AnswerSent(false, std::to_string(serverId), MonitorCommand::ShutdownServer, output);
}

void CStoredProcedures::TerminalServerList(const std::string& domain, CDataTable& output)
{
    output.Clear();
    // The column is added before the enumeration, so a failed lookup still answers a table with
    // "Servers" and no rows.
    const int64_t column = output.AddColumn("Servers", 1);
    std::vector<std::string> names;
    if (!GetProcedureServices()->EnumerateTerminalServers(domain, names)) return;
    for (const std::string& name : names) output.SetStringAt(output.AddRows(1), column, name);
}

bool CStoredProcedures::IsLocalHost(const std::string& host)
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero, so name is terminated even if the host
    // name gets cut off.
    if (gethostname(name, sizeof name - 1) != 0) return false;
    CIPAddress local;
    local.Resolve(name);
    CStringArrayEx addresses;
    local.GetAddressTexts(addresses);
    // This comes before the name comparison: a machine whose own name yields no address is not
    // local even to its exact name.
    if (addresses.empty()) return false;
    if (EqualNoCase(host, name)) return true;
    for (const std::string& address : addresses)
        if (EqualNoCase(host, address)) return true;
    return false;
}

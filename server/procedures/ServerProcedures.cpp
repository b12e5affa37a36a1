/*
 * Handlers that unpack a CProcedureCall for the server-wide procedures, such as dropping a table,
 * checking credentials and looking up hosts. Dropping a table and checking credentials settle the
 * caller's rights before the body is called.
 */
#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

#include "BrevaneSecurity.h"
#include "IPAddress.h"

void RunDelTable(CProcedureCall& call)
{
    const std::string table = call.TextAt(0);
    std::string user;
    if (!call.AllowedOrDenied(kRightAdminister, &user)) return;
    call.procs.DelTable(call.db, table, user, call.procs.GetPermissions(), call.output);
}

void RunValidateWindowsCredentials(CProcedureCall& call)
{
    // Only callers who store credentials may test them: to anyone else this would be a way to
    // guess other people's passwords.
    std::string user = "system";
    // One matching bit is enough here, whereas HasPermission wants all of them: a caller holding
    // only kRightCreateUsers (0x10000) leaves a nonzero result and passes.
    if ((call.procs.GetPermissions(&user) & kCredentialRights) == 0) {
        AnswerResultRows(call.output, call.input.GetRowCount(), "invalid", "Access Denied");
        return;
    }
    call.procs.ValidateWindowsCredentials(call.input, call.output, user);
}

void RunSendTerminalMessage(CProcedureCall&) {}

void RunClearEventLog(CProcedureCall& call) { call.Int64At(0); }

void RunGetHostIPInfo(CProcedureCall& call)
{
    call.output.Clear();
    const int64_t numeric = call.output.AddColumn("IPAddress", 3);
    const int64_t dotted = call.output.AddColumn("IPString", 1);
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row)
    {
        CIPAddress host;
        host.Resolve(call.input.GetString(row, "Host"));
        CUIntArrayEx addresses;
        host.GetAddresses(addresses);
        // A host gets one row per address, and a host with no address gets none, so output rows do
        // not line up with input rows.
        for (int64_t i = 0; i < addresses.GetCount(); ++i)
        {
            const int64_t out = call.output.AddRows(1);
            call.output.SetInt64At(out, numeric, addresses[i]);
            call.output.SetStringAt(out, dotted, FormatIPv4(addresses[i]));
        }
    }
}

void RunGetBrevaneRoles(CProcedureCall& call) { CBrevaneSecurity::GetRoles(call.output); }

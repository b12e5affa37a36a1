/*
 * Both handlers require the administer right before a report runs; they differ in how the acting
 * user is found.
 */
#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

void RunRunReport(CProcedureCall& call)
{
    // The value is discarded: reading it makes a missing column or row raise before the rights
    // step.
    call.input.GetString(0, "File");
    std::string user = "system";
    if (!call.AllowedOrDenied(kRightAdminister, &user)) return;
    call.procs.RunReport(call.db, call.input, call.output, user);
}

void RunRunReportDirect(CProcedureCall& call)
{
    const std::string named = call.input.FindColumn("user") ? call.input.GetString(0, "user") : std::string();
    // GenerateReport only appends rows, so the columns must exist first.
    call.output.Clear();
    call.output.AddColumn("OutputFile", 1);
    call.output.AddColumn("Error", 1);
    std::string user = call.procs.ActingUserFromInput(named);
    if (!call.AllowedOrDenied(kRightAdminister, &user)) return;
    call.input.GetString(0, "File");
    call.procs.GenerateReport(call.db, call.input, user, call.output);
}

/*
 * Handlers that read a call's input table into typed arguments, pass them to one of the stored
 * procedures behind call.procs and leave the answer in call.output. The four properties handlers
 * share one path: the input becomes a PropertyRequest, the values are resolved, and the result is
 * either answered as it is or pivoted to a row per object. Lists of ids travel as CInt64Array, and
 * an answer of a single value is built here as a fresh table with one named column. Where a
 * handler uses the silent rights step, a refused caller finds the output as it was.
 */
#include "ProcedureCall.h"
#include "ProcedureHandlers.h"
#include "ProcedureRights.h"

#include "BrevaneQuery.h"
#include "Int64Array.h"
#include "PropertyPivot.h"
#include "StringArrayEx.h"

#include <sqlite3.h>

namespace {

// Every terminal-server group, when the caller names none.
void AllTerminalServerGroups(CDBThread& db, CInt64Array& ids)
{
    // A failed query or a result without columns leaves the caller's list as it was, so the caller
    // goes on without groups and sees no error.
    CBrevaneQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    query.AddColumn("id");
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK || rows.GetColumnCount() == 0) return;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) ids.Add(rows.GetInt64At(row, 0));
}

// The capability rows of one model, or of every model for an empty model or a group.
CDataTable Capabilities(CDBThread& db, const std::string& model)
{
    CBrevaneQuery query;
    query.SetTable("TerminalCapabilities", CConstructSql::StatementSelect);
    query.AddColumn("*");
    if (!model.empty() && model != "GROUP") query.AddWhereString("Model", model, "=", "AND", true);
    CDataTable rows;
    // A failed read becomes an empty table, so the caller cannot tell it from a model without
    // capability rows.
    if (query.ExecuteInto(db, rows) != SQLITE_OK) rows.Clear();
    return rows;
}

// The ids and attribute names of a properties request: a negative `Id` asks for every object,
// 0 (or no `Id` column) adds nothing; `Property` counts only when the input has more columns.
class PropertyRequest
{
public:
    explicit PropertyRequest(const CDataTable& input)
    {
        // The number of columns decides, not the presence of Property: an input of ids alone never
        // has its names looked up.
        const bool withNames = input.GetColumnCount() > 1;
        for (int64_t row = 0; row < input.GetRowCount(); ++row)
        {
            const int64_t id = input.GetInt64(row, "Id");
            // One negative id anywhere wins over the rest: ids 5, -1 and 7 still collect 5 and 7,
            // but m_all makes Ids() return null. The order of the rows does not matter.
            if (id < 0) m_all = true;
            else if (id > 0) m_ids.Add(id);
            if (!withNames) continue;
            const std::string name = input.GetString(row, "Property");
            if (!name.empty()) m_names.push_back(name);
        }
    }
    // Null means every object, while a list that is present but empty means that no object was
    // named, as after a single id of 0; keep the two apart. The pointer leads into this request,
    // which must outlive the call that uses it.
    const CInt64Array* Ids() const { return m_all ? nullptr : &m_ids; }
    // Blank cells are dropped while reading, so a Property column holding only blanks gives null,
    // just like an input without names.
    const CStringArrayEx* Names() const { return m_names.empty() ? nullptr : &m_names; }

private:
    bool m_all = false;
    CInt64Array m_ids;
    CStringArrayEx m_names;
};

// The properties procedures: the resolution as it is, or one row per object.
void RunProperties(CProcedureCall& call, bool users, bool pivot)
{
    if (!call.Allowed(kRightRead)) return;
    const PropertyRequest request(call.input);
    CDataTable resolved;
    // Without the pivot the procedure writes straight into the answer. With it the rows first go
    // to a local table, because the pivot reads one table while it fills the other.
    CDataTable& target = pivot ? resolved : call.output;
    if (users) call.procs.GetUsersProperties(call.db, request.Ids(), request.Names(), target);
    else call.procs.GetTerminalsProperties(call.db, request.Ids(), request.Names(), target);
    // The key column must match the kind of object resolved above, as it is what gathers the rows
    // of one object.
    if (pivot) PivotProperties(resolved, users ? "UserId" : "TerminalId", call.output);
}

}  // namespace

void RunModuleList(CProcedureCall& call)
{
    const int64_t terminalId = call.Int64At(0);
    if (!call.Allowed(kRightRead)) return;
    call.procs.ModuleList(call.db, terminalId, call.output);
}

void RunModuleParameterList(CProcedureCall& call)
{
    const int64_t terminalId = call.Int64At(0);
    const int64_t installId = call.Int64At(1);
    if (!call.Allowed(kRightRead)) return;
    call.procs.ModuleParameterList(call.db, terminalId, installId, call.output);
}

void RunIntegrityCheck(CProcedureCall& call)
{
    // The ids come from the first column by position, whatever its name, one from each row. They
    // are collected before the output is cleared and given its Result column, which the check
    // receives ready made.
    CInt64Array terminalIds;
    for (int64_t row = 0; row < call.input.GetRowCount(); ++row) terminalIds.Add(call.input.GetInt64At(row, 0));
    call.output.Clear();
    call.output.AddColumn("Result", 1);
    call.procs.CheckTerminalIntegrity(call.db, terminalIds, &call.output);
}

// The two flags are users and pivot, in that order; this handler and the next three cover their
// four combinations.
void RunTerminalProps(CProcedureCall& call) { RunProperties(call, false, false); }

void RunTerminalProps2(CProcedureCall& call) { RunProperties(call, false, true); }

void RunUserProps(CProcedureCall& call) { RunProperties(call, true, false); }

void RunUserProps2(CProcedureCall& call) { RunProperties(call, true, true); }

void RunTerminalDefaults(CProcedureCall& call)
{
    if (call.Allowed(kRightRead)) call.procs.TerminalDefaults(call.db, call.output);
}

void RunExtendedTerminalDefaults(CProcedureCall& call)
{
    if (call.Allowed(kRightRead)) call.procs.ExtendedTerminalDefaults(call.db, call.output);
}

void RunOverlayDefaults(CProcedureCall& call) { call.procs.OverlayDefaults(call.db, call.output); }

void RunCameraDefaults(CProcedureCall& call) { call.procs.CameraDefaults(call.db, call.output); }

void RunUserDefaults(CProcedureCall& call)
{
    if (call.Allowed(kRightRead)) call.procs.UserDefaults(call.db, call.output);
}

void RunVMHostDefaults(CProcedureCall& call)
{
    if (call.Allowed(kRightRead)) call.procs.VMHostDefaults(call.db, call.output);
}

void RunVMServerDefaults(CProcedureCall& call) { call.procs.VMServerDefaults(call.db, call.output); }

void RunCopyTerminal(CProcedureCall& call)
{
    const int64_t sourceId = call.input.GetInt64(0, "SourceId");
    const std::string newName = call.input.GetString(0, "NewName");
    const std::string newModel = call.input.GetString(0, "NewModel");
    const std::string newMac = call.input.GetString(0, "NewMac");
    if (!call.Allowed(kRightCreateTerminals)) return;
    // The procedure takes the new MAC before the new model, the reverse of the order read above.
    // Both are strings, so swapping them would still compile.
    call.procs.DuplicateTerminal(call.db, sourceId, newName, newMac, newModel, call.output);
}

void RunChangeUserPassword(CProcedureCall& call)
{
    const int64_t userId = call.Int64At(0);
    const std::string password = call.TextAt(1);
    // The right that writing a Users row takes: the procedure writes as the system.
    if (!call.AllowedOrDenied(kRightEditUsers)) return;
    std::string message;
    call.procs.SetUserPassword(call.db, userId, password, message);
    // An empty message stands for success and becomes OK; any other text is itself the answer.
    AnswerResult(call.output, message.empty() ? "OK" : message);
}

void RunValidateUserPassword(CProcedureCall& call)
{
    const int64_t userId = call.Int64At(0);
    const std::string password = call.TextAt(1);
    // With more columns the caller brings the policy rows: the stored policy is not read.
    const CDataTable* policy = call.input.GetColumnCount() > 2 ? &call.input : nullptr;
    std::string message;
    call.procs.CheckPasswordPolicy(call.db, userId, password, message, policy, false);
    AnswerResult(call.output, message.empty() ? "OK" : message);
}

void RunGetPermittedGroups(CProcedureCall& call)
{
    // The terminal and user come from the first row only, while groupid is read from every row:
    // three rows with groups 10, 20 and 30 ask about three groups for one terminal and one user.
    const int64_t terminalId = call.input.GetInt64(0, "termid");
    const int64_t userId = call.input.GetInt64(0, "userid");
    CInt64Array groupIds;
    // The presence of the column decides, not its content, so a caller that sends groupid is never
    // widened to all groups.
    if (call.input.FindColumn("groupid"))
    {
        for (int64_t row = 0; row < call.input.GetRowCount(); ++row) groupIds.Add(call.input.GetInt64(row, "groupid"));
    }
    else
    {
        AllTerminalServerGroups(call.db, groupIds);
    }
    CInt64Array visible;
    call.procs.GetPermittedGroups(call.db, terminalId, userId, groupIds, visible);
    call.output.Clear();
    const int64_t column = call.output.AddColumn("VisibleGroupIds", 3);
    // Each visible group gets its own row; when none is visible the answer still has its column
    // but no rows.
    for (int64_t i = 0; i < visible.GetCount(); ++i) call.output.SetInt64At(call.output.AddRows(1), column, visible[i]);
}

void RunChooseClosestVideoMode(CProcedureCall& call)
{
    const std::string mode = call.input.GetString(0, "Mode");
    const std::string model = call.input.GetString(0, "Model");
    const CDataTable capabilities = Capabilities(call.db, model);
    // A caller without the read right gets the requested mode back unchanged, so the answer has
    // one row either way.
    const std::string chosen =
        call.Allowed(kRightRead) ? call.procs.ChooseClosestVideoMode(mode, capabilities) : mode;
    call.output.Clear();
    const int64_t column = call.output.AddColumn("Mode", 1);
    call.output.SetStringAt(call.output.AddRows(1), column, chosen);
}

void RunPickInitialCamera(CProcedureCall& call)
{
    const int64_t startId = call.Int64At(0);
    const int64_t cameraId = call.procs.PickInitialCamera(call.db, startId);
    call.output.Clear();
    const int64_t column = call.output.AddColumn("CameraId", 3);
    call.output.SetInt64At(call.output.AddRows(1), column, cameraId);
}

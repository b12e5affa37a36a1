#include "DBTclInterp.h"

#include "BVDB.h"
#include "DataTable.h"
#include "SqlQuery.h"
#include "StoredProcService.h"
#include "StringEx.h"
#include "TclDataTable.h"
#include "platform/Settings.h"

#include <exception>

namespace {

constexpr const char* kResultsVariable = "results";
constexpr int64_t kDefaultTclSeconds = 30;

bool IsDataTable(const Tcl_Obj* object)
{
    return object && object->typePtr && EqualNoCase(object->typePtr->name, "datatable") &&
           object->internalRep.otherValuePtr;
}

const CDataTable& TableOf(const Tcl_Obj* object)
{
    return *static_cast<const CDataTable*>(object->internalRep.otherValuePtr);
}

// Keeps an object alive for the length of a command that may run other scripts.
class ObjRef
{
public:
    explicit ObjRef(Tcl_Obj* object) : m_object(object) { Tcl_IncrRefCount(m_object); }
    ~ObjRef() { Tcl_DecrRefCount(m_object); }
    ObjRef(const ObjRef&) = delete;
    ObjRef& operator=(const ObjRef&) = delete;

private:
    Tcl_Obj* m_object;
};

void AddResultRow(CDataTable& table, const std::string& text)
{
    const int64_t column = table.AddColumnOfType("result", "text");
    const int64_t row = table.AddRows(1);
    table.SetStringAt(row, column, text);
}

}  // namespace

CDBTclInterp::CDBTclInterp(CBVDB* connection) : CTclInterpreter(true), m_connection(connection) {}

void CDBTclInterp::RegisterCommands()
{
    RegisterDataTableCommands(*this);
    CreateCommand("SqlQuery", SqlQueryCommand, this);
    CreateCommand("StoredProc", StoredProcCommand, this);
}

void CDBTclInterp::SetUser(std::string userName, int64_t rightsMask)
{
    m_userName = std::move(userName);
    m_rightsMask = rightsMask;
    m_runAs = true;
}

int CDBTclInterp::EvalLimited(const std::string& script)
{
    Tcl_Interp* interp = GetInterp();
    if (m_evalDepth == 0)
    {
        const int64_t seconds = GetSettingInt("TclTimeLimit", kDefaultTclSeconds);
        if (seconds > 0)
        {
            Tcl_Time limit;
            Tcl_GetTime(&limit);
            limit.sec += static_cast<long>(seconds);
            Tcl_LimitSetTime(interp, &limit);
            Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
        }
    }
    ++m_evalDepth;
    int code = TCL_ERROR;
    try
    {
        code = Eval(script);
    }
    catch (const std::exception&)
    {
        code = TCL_ERROR;
    }
    // The next script gets a limit of its own; an exceeded limit would refuse it.
    if (--m_evalDepth == 0) Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    return code;
}

std::string CDBTclInterp::EvalToString(const std::string& script)
{
    EvalLimited(script);
    return GetStringResult();
}

int CDBTclInterp::RunScript(const std::string& script, CDataTable* result)
{
    Tcl_Interp* interp = GetInterp();
    if (result && !Tcl_GetVar2Ex(interp, kResultsVariable, nullptr, TCL_GLOBAL_ONLY))
        Tcl_SetVar2Ex(interp, kResultsVariable, nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);

    const int code = EvalLimited(script);
    if (code == TCL_ERROR)
    {
        if (result)
        {
            const std::string text = GetStringResult();
            AddResultRow(*result, text.empty() ? GetOutput() : text);
        }
        Reset();
        UnsetResults();
        return code;
    }
    if (!result) return code;

    if (Tcl_Obj* results = Tcl_GetVar2Ex(interp, kResultsVariable, nullptr, TCL_GLOBAL_ONLY); IsDataTable(results))
    {
        *result = TableOf(results);
        UnsetResults();
        return code;
    }
    if (Tcl_Obj* answer = GetObjResult(); IsDataTable(answer))
    {
        *result = TableOf(answer);
        UnsetResults();
    }
    else
    {
        const std::string text = GetStringResult();
        AddResultRow(*result, text.empty() ? GetOutput() : text);
    }
    Reset();
    return code;
}

void CDBTclInterp::UnsetResults()
{
    Tcl_UnsetVar2(GetInterp(), kResultsVariable, nullptr, TCL_GLOBAL_ONLY);
}

int CDBTclInterp::CheckSqlQueryArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 2) return TCL_OK;
    Tcl_WrongNumArgs(interp, 1, objv, "query");
    return TCL_ERROR;
}

int CDBTclInterp::CheckStoredProcArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4)
    {
        Tcl_WrongNumArgs(interp, 1, objv, "o1 o2 o3");
        return TCL_ERROR;
    }
    // Only real datatable objects: the output is filled in place, where the script will read it.
    if (!IsDataTable(objv[2]) || !IsDataTable(objv[3]))
    {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("Invalid data type", -1));
        return TCL_ERROR;
    }
    return TCL_OK;
}

int CDBTclInterp::CommandFailed(Tcl_Interp* interp, const std::exception& error)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
    return TCL_ERROR;
}

void CDBTclInterp::SetTableResult(Tcl_Interp* interp, CDataTable&& table)
{
    Tcl_Obj* object = NewDataTableObj();
    *GetDataTableFromObj(object) = std::move(table);
    Tcl_SetObjResult(interp, object);
}

int CDBTclInterp::RunStoredProc(Tcl_Interp* interp, Tcl_Obj* const objv[],
                                const std::function<void(const std::string&, CDataTable&, CDataTable&)>& run)
{
    const ObjRef inputRef(objv[2]);
    const ObjRef outputRef(objv[3]);
    try
    {
        const std::string name = Tcl_GetString(objv[1]);
        CDataTable input = TableOf(objv[2]);
        CDataTable output = TableOf(objv[3]);
        run(name, input, output);
        // The object may have lost its table to another type meanwhile: it gets one back.
        CDataTable* target = GetDataTableFromObj(objv[3]);
        if (!target)
        {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("Invalid data type", -1));
            return TCL_ERROR;
        }
        *target = std::move(output);
        Tcl_InvalidateStringRep(objv[3]);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

int CDBTclInterp::SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (CheckSqlQueryArgs(interp, objc, objv) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CDBTclInterp*>(clientData);
    try
    {
        const std::string sql = Tcl_GetString(objv[1]);
        CDataTable rows;
        // A failed statement leaves the table empty; the script sees no error.
        if (self->m_connection)
        {
            CSqlQuery query;
            query.SetSql(sql);
            if (query.ExecuteInto(*self->m_connection, rows) != SQLITE_OK) rows = CDataTable();
        }
        SetTableResult(interp, std::move(rows));
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

int CDBTclInterp::StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (CheckStoredProcArgs(interp, objc, objv) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CDBTclInterp*>(clientData);
    return RunStoredProc(interp, objv, [self](const std::string& name, CDataTable& input, CDataTable& output) {
        // Without run-as the procedure runs for the caller of the statement that runs this script.
        std::string user = self->m_userName;
        int64_t rights = self->m_rightsMask;
        if (!self->m_runAs)
        {
            user = self->m_connection ? self->m_connection->GetUserName() : std::string();
            rights = self->m_connection ? self->m_connection->GetRightsMask() : 0;
        }
        GetStoredProcService().Execute(name, input, output, user, rights);
    });
}

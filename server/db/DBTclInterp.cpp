#include "DBTclInterp.h"

#include "BVDB.h"
#include "DataTable.h"
#include "SqlQuery.h"
#include "StoredProcService.h"
#include "StringEx.h"
#include "TclDataTable.h"

#include <exception>

namespace {

constexpr const char* kResultsVariable = "results";

bool IsDataTable(const Tcl_Obj* object)
{
    return object && object->typePtr && EqualNoCase(object->typePtr->name, "datatable") &&
           object->internalRep.otherValuePtr;
}

const CDataTable& TableOf(const Tcl_Obj* object)
{
    return *static_cast<const CDataTable*>(object->internalRep.otherValuePtr);
}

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

std::string CDBTclInterp::EvalToString(const std::string& script)
{
    Eval(script);
    return GetStringResult();
}

int CDBTclInterp::RunScript(const std::string& script, CDataTable* result)
{
    Tcl_Interp* interp = GetInterp();
    if (result && !Tcl_GetVar2Ex(interp, kResultsVariable, nullptr, TCL_GLOBAL_ONLY))
        Tcl_SetVar2Ex(interp, kResultsVariable, nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);

    int code = TCL_ERROR;
    try
    {
        code = Eval(script);
    }
    catch (const std::exception&)
    {
        code = TCL_ERROR;
    }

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

int CDBTclInterp::GetStoredProcArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], CDataTable*& input,
                                    CDataTable*& output)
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
    input = static_cast<CDataTable*>(objv[2]->internalRep.otherValuePtr);
    output = static_cast<CDataTable*>(objv[3]->internalRep.otherValuePtr);
    Tcl_InvalidateStringRep(objv[3]);
    return TCL_OK;
}

int CDBTclInterp::CommandFailed(Tcl_Interp* interp, const std::exception& error)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(error.what(), -1));
    return TCL_ERROR;
}

CDataTable& CDBTclInterp::NewTableResult(Tcl_Interp* interp)
{
    Tcl_Obj* object = NewDataTableObj();
    Tcl_SetObjResult(interp, object);
    return *GetDataTableFromObj(object);
}

int CDBTclInterp::SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (CheckSqlQueryArgs(interp, objc, objv) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CDBTclInterp*>(clientData);
    try
    {
        const std::string sql = Tcl_GetString(objv[1]);
        CDataTable& table = NewTableResult(interp);
        // A failed statement leaves the table empty; the script sees no error.
        if (self->m_connection)
        {
            CSqlQuery query;
            query.SetSql(sql);
            query.ExecuteInto(*self->m_connection, table);
        }
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

int CDBTclInterp::StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    CDataTable* input = nullptr;
    CDataTable* output = nullptr;
    if (GetStoredProcArgs(interp, objc, objv, input, output) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CDBTclInterp*>(clientData);
    try
    {
        // Without run-as the procedure runs for the caller of the statement that runs this script.
        std::string user = self->m_userName;
        int64_t rights = self->m_rightsMask;
        if (!self->m_runAs)
        {
            user = self->m_connection ? self->m_connection->GetUserName() : std::string();
            rights = self->m_connection ? self->m_connection->GetRightsMask() : 0;
        }
        GetStoredProcService().Execute(Tcl_GetString(objv[1]), *input, *output, user, rights);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

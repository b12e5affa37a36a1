#include "BrevaneTclInterp.h"

#include "BrevaneQuery.h"
#include "CallerPermissions.h"
#include "DBThread.h"
#include "DataTable.h"
#include "StoredProcService.h"
#include "TclDataTable.h"

#include <exception>

CBrevaneTclInterp::CBrevaneTclInterp(CDBThread& thread) : CDBTclInterp(nullptr), m_thread(thread) {}

void CBrevaneTclInterp::RegisterCommands()
{
    RegisterDataTableCommands(*this);
    CreateCommand("SqlQuery", SqlQueryCommand, this);
    CreateCommand("StoredProc", StoredProcCommand, this);
}

int CBrevaneTclInterp::SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (CheckSqlQueryArgs(interp, objc, objv) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CBrevaneTclInterp*>(clientData);
    try
    {
        CBrevaneQuery query;
        query.SetSql(Tcl_GetString(objv[1]));
        if (self->IsRunAs())
        {
            query.UserName = self->GetRunAsUser();
            query.RightsMask = self->GetRunAsRights();
        }
        else
        {
            query.RightsMask = GetCallerPermissions(GetBrevaneSecurity());
        }
        // A failed statement leaves the table empty; the script sees no error.
        CDataTable rows;
        if (query.ExecuteInto(self->m_thread, rows) != SQLITE_OK) rows = CDataTable();
        SetTableResult(interp, std::move(rows));
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

int CBrevaneTclInterp::StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (CheckStoredProcArgs(interp, objc, objv) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CBrevaneTclInterp*>(clientData);
    return RunStoredProc(interp, objv, [self](const std::string& name, CDataTable& input, CDataTable& output) {
        std::string user = self->GetRunAsUser();
        int64_t rights = self->GetRunAsRights();
        if (!self->IsRunAs()) rights = GetCallerPermissions(GetBrevaneSecurity(), &user);
        GetStoredProcService().Execute(name, input, output, user, rights);
    });
}

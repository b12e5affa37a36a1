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
        query.ExecuteInto(self->m_thread, NewTableResult(interp));
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

int CBrevaneTclInterp::StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    CDataTable* input = nullptr;
    CDataTable* output = nullptr;
    if (GetStoredProcArgs(interp, objc, objv, input, output) != TCL_OK) return TCL_ERROR;
    auto* self = static_cast<CBrevaneTclInterp*>(clientData);
    try
    {
        std::string user = self->GetRunAsUser();
        int64_t rights = self->GetRunAsRights();
        if (!self->IsRunAs()) rights = GetCallerPermissions(GetBrevaneSecurity(), &user);
        GetStoredProcService().Execute(Tcl_GetString(objv[1]), *input, *output, user, rights);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    catch (const std::exception& error)
    {
        return CommandFailed(interp, error);
    }
}

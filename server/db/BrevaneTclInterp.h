#pragma once
// The interpreter of one script run for a caller (a console, a stored procedure or the partner
// server) on the caller's own thread. Its "SqlQuery" and "StoredProc" reach the database through
// the configuration database thread like any other request, with the run-as user and rights, or
// without them the current caller's.
#include "DBTclInterp.h"

class CDBThread;

class CBrevaneTclInterp : public CDBTclInterp
{
public:
    explicit CBrevaneTclInterp(CDBThread& thread);

    void RegisterCommands();

private:
    static int SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    CDBThread& m_thread;
};

#pragma once
// A safe Tcl interpreter bound to a database, with the datatable commands and the database
// commands "SqlQuery" and "StoredProc". The configuration database owns one and evaluates the SQL
// function tclscript in it, on the database thread: its "SqlQuery" runs directly on the
// connection with the connection's current user and rights. Scripts hand back their answer as a
// table (RunScript).
#include "TclInterpreter.h"

#include <cstdint>
#include <exception>
#include <string>

class CBVDB;
class CDataTable;

class CDBTclInterp : public CTclInterpreter
{
public:
    explicit CDBTclInterp(CBVDB* connection);
    ~CDBTclInterp() override = default;

    void RegisterCommands();
    // From then on "SqlQuery" and "StoredProc" run as this user with these rights.
    void SetUser(std::string userName, int64_t rightsMask);

    // The result text whatever the return code; the result is not reset.
    std::string EvalToString(const std::string& script);
    // Evaluates and, when a table is given, puts the answer into it: the datatable in the global
    // variable "results", else a datatable result, else one "result" cell with the result or
    // error text (the "puts" output when that is empty). Returns the Tcl return code.
    int RunScript(const std::string& script, CDataTable* result);

protected:
    // Checks shared by the commands of both interpreters; TCL_ERROR with the message set.
    static int CheckSqlQueryArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int GetStoredProcArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], CDataTable*& input,
                                 CDataTable*& output);
    // An exception must not cross Tcl's C frames: it becomes the command's error.
    static int CommandFailed(Tcl_Interp* interp, const std::exception& error);
    // Sets a new datatable object as the result and returns its table.
    static CDataTable& NewTableResult(Tcl_Interp* interp);

    bool IsRunAs() const { return m_runAs; }
    const std::string& GetRunAsUser() const { return m_userName; }
    int64_t GetRunAsRights() const { return m_rightsMask; }

private:
    static int SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    void UnsetResults();

    CBVDB* m_connection = nullptr;
    int64_t m_rightsMask = 0;
    std::string m_userName;
    bool m_runAs = false;
};

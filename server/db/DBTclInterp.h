#pragma once
// A safe Tcl interpreter bound to a database, with the datatable commands and the database
// commands "SqlQuery" and "StoredProc". The configuration database owns one and evaluates the SQL
// function tclscript in it, on the database thread: its "SqlQuery" runs directly on the
// connection with the connection's current user and rights. Scripts hand back their answer as a
// table (RunScript).
#include "TclInterpreter.h"

#include <cstdint>
#include <exception>
#include <functional>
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
    static int CheckStoredProcArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // An exception must not cross Tcl's C frames: it becomes the command's error.
    static int CommandFailed(Tcl_Interp* interp, const std::exception& error);
    // Sets a new datatable object holding the table as the result. Commands fetch into a table of
    // their own and set it only once the statement has returned: a script run from inside the
    // statement resets this interpreter's result.
    static void SetTableResult(Tcl_Interp* interp, CDataTable&& table);
    // Runs the procedure on copies of the input and output tables and puts the output into the
    // output object afterwards: a script run meanwhile may change or free what the objects held.
    static int RunStoredProc(Tcl_Interp* interp, Tcl_Obj* const objv[],
                             const std::function<void(const std::string& name, CDataTable& input, CDataTable& output)>& run);

    bool IsRunAs() const { return m_runAs; }
    const std::string& GetRunAsUser() const { return m_userName; }
    int64_t GetRunAsRights() const { return m_rightsMask; }

private:
    static int SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    void UnsetResults();
    // Evaluates under the time limit of the setting "TclTimeLimit" (seconds, 0 for none); a script
    // run from inside another shares the outer one's limit.
    int EvalLimited(const std::string& script);

    CBVDB* m_connection = nullptr;
    int64_t m_rightsMask = 0;
    std::string m_userName;
    bool m_runAs = false;
    int m_evalDepth = 0;
};

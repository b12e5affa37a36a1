#pragma once
// The safe interpreter inside a script worker process. Its "SqlQuery" and "StoredProc" ask the
// server over the worker's socket and wait for the answer; meanwhile the server may have it
// evaluate another script (one run by the statement the query started). Each evaluation ends with
// one answer: the return code, the result text and, when asked for, the answer as a table.
#include "TclInterpreter.h"
#include "TclWire.h"

#include <cstdint>
#include <string>

class CDataTable;

class CTclWorkerInterp : public CTclInterpreter
{
public:
    explicit CTclWorkerInterp(int fd);

    // Serves evaluations until the server closes the socket; the process's exit code.
    int Serve();

private:
    // Evaluates one kWireEval message and sends its kWireDone answer; false when the server is gone.
    bool Evaluate(const TclWireMessage& request);
    // Sends a request and waits for the answer of that kind, evaluating what the server asks for
    // meanwhile; false when the server is gone.
    bool Ask(const TclWireMessage& request, char answerKind, TclWireMessage& answer);
    // Evaluates under Tcl's time limit; a script run from inside another shares the outer limit.
    int EvalLimited(const std::string& script, int64_t seconds);
    // The script's answer as a table: the datatable in "results", else a datatable result, else one
    // "result" cell with the result or error text (the "puts" output when that is empty).
    void AnswerTable(int code, CDataTable& table);
    void UnsetResults();

    static int SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    int m_fd;
    int m_evalDepth = 0;
    bool m_serverGone = false;
};

// The worker process's entry: serves the socket `fd` under the memory limit given in bytes (0 for
// none) and returns the exit code.
int RunTclWorker(int fd, int64_t memoryBytes);

#include "TclWorkerInterp.h"

#include "DataTable.h"
#include "StringEx.h"
#include "TclDataTable.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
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

std::string TableBytes(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

int Fail(Tcl_Interp* interp, const char* message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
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

}  // namespace

CTclWorkerInterp::CTclWorkerInterp(int fd) : CTclInterpreter(true), m_fd(fd)
{
    RegisterDataTableCommands(*this);
    CreateCommand("SqlQuery", SqlQueryCommand, this);
    CreateCommand("StoredProc", StoredProcCommand, this);
}

int CTclWorkerInterp::Serve()
{
    if (!WriteWireMessage(m_fd, {kWireReady, {}})) return 1;
    TclWireMessage request;
    while (!m_serverGone && ReadWireMessage(m_fd, request, -1) == WireRead::Ok) {
        if (request.kind != kWireEval || !Evaluate(request)) return 1;
    }
    return 0;
}

bool CTclWorkerInterp::Evaluate(const TclWireMessage& request)
{
    if (request.fields.size() != 3) return false;
    const std::string& script = request.fields[0];
    const bool withTable = request.fields[1] == "1";
    const int64_t seconds = std::stoll(request.fields[2]);
    Tcl_Interp* interp = GetInterp();
    if (withTable && !Tcl_GetVar2Ex(interp, kResultsVariable, nullptr, TCL_GLOBAL_ONLY))
        Tcl_SetVar2Ex(interp, kResultsVariable, nullptr, Tcl_NewObj(), TCL_GLOBAL_ONLY);
    const int code = EvalLimited(script, seconds);
    if (m_serverGone) return false;
    TclWireMessage done{kWireDone, {std::to_string(code), GetStringResult(), ""}};
    if (withTable) {
        CDataTable table;
        AnswerTable(code, table);
        done.fields[2] = TableBytes(table);
    }
    return WriteWireMessage(m_fd, done);
}

int CTclWorkerInterp::EvalLimited(const std::string& script, int64_t seconds)
{
    Tcl_Interp* interp = GetInterp();
    if (m_evalDepth == 0 && seconds > 0) {
        Tcl_Time limit;
        Tcl_GetTime(&limit);
        limit.sec += static_cast<long>(seconds);
        Tcl_LimitSetTime(interp, &limit);
        Tcl_LimitTypeSet(interp, TCL_LIMIT_TIME);
    }
    ++m_evalDepth;
    int code = TCL_ERROR;
    try {
        code = Eval(script);
    } catch (const std::exception&) {
        code = TCL_ERROR;
    }
    // The next script gets a limit of its own; an exceeded limit would refuse it.
    if (--m_evalDepth == 0) Tcl_LimitTypeReset(interp, TCL_LIMIT_TIME);
    return code;
}

void CTclWorkerInterp::AnswerTable(int code, CDataTable& table)
{
    if (code == TCL_ERROR) {
        const std::string text = GetStringResult();
        AddResultRow(table, text.empty() ? GetOutput() : text);
        Reset();
        UnsetResults();
        return;
    }
    Tcl_Interp* interp = GetInterp();
    if (Tcl_Obj* results = Tcl_GetVar2Ex(interp, kResultsVariable, nullptr, TCL_GLOBAL_ONLY); IsDataTable(results)) {
        table = TableOf(results);
        UnsetResults();
        return;
    }
    if (Tcl_Obj* answer = GetObjResult(); IsDataTable(answer)) {
        table = TableOf(answer);
        UnsetResults();
    } else {
        const std::string text = GetStringResult();
        AddResultRow(table, text.empty() ? GetOutput() : text);
    }
    Reset();
}

void CTclWorkerInterp::UnsetResults()
{
    Tcl_UnsetVar2(GetInterp(), kResultsVariable, nullptr, TCL_GLOBAL_ONLY);
}

bool CTclWorkerInterp::Ask(const TclWireMessage& request, char answerKind, TclWireMessage& answer)
{
    if (!WriteWireMessage(m_fd, request)) {
        m_serverGone = true;
        return false;
    }
    for (;;) {
        if (ReadWireMessage(m_fd, answer, -1) != WireRead::Ok) break;
        if (answer.kind == answerKind) return true;
        if (answer.kind != kWireEval || !Evaluate(answer)) break;
    }
    m_serverGone = true;
    return false;
}

int CTclWorkerInterp::SqlQueryCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "query");
        return TCL_ERROR;
    }
    auto* self = static_cast<CTclWorkerInterp*>(clientData);
    try {
        TclWireMessage answer;
        if (!self->Ask({kWireQuery, {Tcl_GetString(objv[1])}}, kWireQueryAnswer, answer) || answer.fields.size() != 1)
            return Fail(interp, "the server is gone");
        // The rows come only now, into a new object: a script run from inside the statement has
        // reset this interpreter's result meanwhile.
        Tcl_Obj* object = NewDataTableObj();
        GetDataTableFromObj(object)->FromBuffer(answer.fields[0]);
        Tcl_SetObjResult(interp, object);
        return TCL_OK;
    } catch (const std::exception& error) {
        return Fail(interp, error.what());
    }
}

int CTclWorkerInterp::StoredProcCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "o1 o2 o3");
        return TCL_ERROR;
    }
    // Only real datatable objects: the output is filled in place, where the script will read it.
    if (!IsDataTable(objv[2]) || !IsDataTable(objv[3])) return Fail(interp, "Invalid data type");
    auto* self = static_cast<CTclWorkerInterp*>(clientData);
    const ObjRef inputRef(objv[2]);
    const ObjRef outputRef(objv[3]);
    try {
        TclWireMessage answer;
        const TclWireMessage request{kWireProc, {Tcl_GetString(objv[1]), TableBytes(TableOf(objv[2])),
                                                 TableBytes(TableOf(objv[3]))}};
        if (!self->Ask(request, kWireProcAnswer, answer) || answer.fields.empty() || answer.fields.size() > 2)
            return Fail(interp, "the server is gone");
        if (answer.fields.size() == 2) return Fail(interp, answer.fields[1].c_str());
        // The object may have lost its table to another type meanwhile: it gets one back.
        CDataTable* output = GetDataTableFromObj(objv[3]);
        if (!output) return Fail(interp, "Invalid data type");
        output->FromBuffer(answer.fields[0]);
        Tcl_InvalidateStringRep(objv[3]);
        Tcl_ResetResult(interp);
        return TCL_OK;
    } catch (const std::exception& error) {
        return Fail(interp, error.what());
    }
}

int RunTclWorker(int fd, int64_t memoryBytes)
{
    // Ends with the server, leaves no core, writes no file.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    if (memoryBytes > 0) {
        const rlimit memory{static_cast<rlim_t>(memoryBytes), static_cast<rlim_t>(memoryBytes)};
        setrlimit(RLIMIT_AS, &memory);
    }
    CTclWorkerInterp interp(fd);
    return interp.Serve();
}

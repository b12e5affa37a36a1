#include "TclInterpreter.h"

#include "platform/HeaderVfs.h"

#include <glob.h>
#include <unistd.h>

#include <list>
#include <memory>
#include <mutex>

namespace {

// The types registered through CTclInterpreter, kept for the life of the process as Tcl requires.
struct RegisteredType
{
    std::string name;
    Tcl_ObjType type{};
    CTclInterpreter::NewObjProc newProc = nullptr;
};

std::mutex& TypesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::list<RegisteredType>& Types()
{
    static std::list<RegisteredType> types;
    return types;
}

CTclInterpreter::NewObjProc FindNewObjProc(const Tcl_ObjType* type)
{
    std::lock_guard lock(TypesMutex());
    for (const RegisteredType& entry : Types())
        if (&entry.type == type) return entry.newProc;
    return nullptr;
}

// SQLite's Tcl binding as Debian installs it.
std::string FindTclSqliteLibrary()
{
    for (const char* pattern : {"/usr/lib/tcltk/sqlite3/libtclsqlite3.so", "/usr/lib/tcltk/*/sqlite3/libtclsqlite3.so",
                                "/usr/lib/*/tcltk/sqlite3/libtclsqlite3.so"})
    {
        glob_t found{};
        const std::unique_ptr<glob_t, decltype(&globfree)> owner(&found, globfree);
        if (glob(pattern, 0, nullptr, &found) == 0 && found.gl_pathc > 0) return found.gl_pathv[0];
    }
    return {};
}

// Tcl's process-wide subsystems, needed before the first interpreter or object type.
void InitTcl()
{
    static std::once_flag once;
    std::call_once(once, [] { Tcl_FindExecutable(""); });
}

// Tcl keeps data per thread that only Tcl_FinalizeThread gives back: a thread that made an
// interpreter does so when it ends (the main thread's data goes with the process).
struct TclThreadData
{
    ~TclThreadData() { Tcl_FinalizeThread(); }
};

void FinalizeTclAtThreadEnd()
{
    if (gettid() == getpid()) return;
    static thread_local TclThreadData data;
    (void)data;
}

}  // namespace

CTclInterpreter::CTclInterpreter(bool safe)
{
    Init(safe);
}

CTclInterpreter::~CTclInterpreter()
{
    if (!Tcl_InterpDeleted(m_interp)) Tcl_DeleteInterp(m_interp);
    Tcl_Release(m_interp);
    m_interp = nullptr;
}

void CTclInterpreter::Init(bool safe)
{
    InitTcl();
    FinalizeTclAtThreadEnd();
    m_interp = Tcl_CreateInterp();
    Tcl_Preserve(m_interp);
    if (safe)
    {
        Tcl_MakeSafe(m_interp);
    }
    else
    {
        // Without the binding scripts simply have no "sqlite3" command.
        static const std::string library = FindTclSqliteLibrary();
        if (!library.empty())
        {
            RegisterHeaderVfs();
            Tcl_Obj* load = Tcl_NewListObj(0, nullptr);
            Tcl_IncrRefCount(load);
            for (const char* word : {"load", library.c_str(), "Sqlite3"})
                Tcl_ListObjAppendElement(nullptr, load, Tcl_NewStringObj(word, -1));
            Tcl_EvalObjEx(m_interp, load, TCL_EVAL_GLOBAL);
            Tcl_DecrRefCount(load);
            Tcl_ResetResult(m_interp);
        }
    }
    CreateCommand("puts", PutsCommand, this);
    CreateCommand("NewObjectofType", NewObjectOfTypeCommand, this);
}

Tcl_Command CTclInterpreter::CreateCommand(const char* name, Tcl_ObjCmdProc* proc, ClientData clientData,
                                           Tcl_CmdDeleteProc* deleteProc)
{
    return Tcl_CreateObjCommand(m_interp, name, proc, clientData, deleteProc);
}

const Tcl_ObjType* CTclInterpreter::RegisterObjType(const char* name, bool replace, Tcl_FreeInternalRepProc* freeProc,
                                                    Tcl_DupInternalRepProc* dupProc, Tcl_UpdateStringProc* updateProc,
                                                    Tcl_SetFromAnyProc* setProc, NewObjProc newProc)
{
    InitTcl();
    std::lock_guard lock(TypesMutex());
    if (!replace)
        if (const Tcl_ObjType* existing = Tcl_GetObjType(name)) return existing;
    RegisteredType& entry = Types().emplace_back();
    entry.name = name;
    entry.type.name = entry.name.c_str();
    entry.type.freeIntRepProc = freeProc;
    entry.type.dupIntRepProc = dupProc;
    entry.type.updateStringProc = updateProc;
    entry.type.setFromAnyProc = setProc;
    entry.newProc = newProc;
    Tcl_RegisterObjType(&entry.type);
    return &entry.type;
}

int CTclInterpreter::Eval(const std::string& script)
{
    return Tcl_EvalEx(m_interp, script.c_str(), static_cast<int>(script.size()), 0);
}

void CTclInterpreter::Reset()
{
    Tcl_ResetResult(m_interp);
    m_output.clear();
}

int CTclInterpreter::PutsCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2)
    {
        Tcl_WrongNumArgs(interp, 1, objv, "o1");
        return TCL_ERROR;
    }
    int length = 0;
    const char* text = Tcl_GetStringFromObj(objv[1], &length);
    static_cast<CTclInterpreter*>(clientData)->m_output.append(text, static_cast<size_t>(length));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int CTclInterpreter::NewObjectOfTypeCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2)
    {
        Tcl_WrongNumArgs(interp, 1, objv, "o1");
        return TCL_ERROR;
    }
    const Tcl_ObjType* type = Tcl_GetObjType(Tcl_GetString(objv[1]));
    if (!type) return TCL_ERROR;
    if (const NewObjProc newProc = FindNewObjProc(type))
    {
        Tcl_SetObjResult(interp, newProc());
        return TCL_OK;
    }
    // Other types get their own empty value, or Tcl's message when the empty text is none.
    Tcl_Obj* value = Tcl_NewObj();
    if (Tcl_ConvertToType(interp, value, type) != TCL_OK)
    {
        Tcl_DecrRefCount(value);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

#pragma once
// One Tcl interpreter: SQLite's Tcl command loaded, "puts" collected into a string, commands and
// object types registered, scripts evaluated. A safe interpreter (Tcl's own safe mechanism: no
// exec, open, socket, load, file system access and no SQLite command) runs scripts from callers.
#include <tcl.h>

#include <string>

class CTclInterpreter
{
public:
    // Makes a new value of a registered type for "NewObjectofType".
    using NewObjProc = Tcl_Obj* (*)();

    explicit CTclInterpreter(bool safe = false);
    virtual ~CTclInterpreter();
    CTclInterpreter(const CTclInterpreter&) = delete;
    CTclInterpreter& operator=(const CTclInterpreter&) = delete;

    Tcl_Command CreateCommand(const char* name, Tcl_ObjCmdProc* proc, ClientData clientData,
                              Tcl_CmdDeleteProc* deleteProc = nullptr);
    // Without replace, a type already registered under the name is returned as it is. Types live
    // until the process ends.
    static const Tcl_ObjType* RegisterObjType(const char* name, bool replace, Tcl_FreeInternalRepProc* freeProc,
                                              Tcl_DupInternalRepProc* dupProc, Tcl_UpdateStringProc* updateProc,
                                              Tcl_SetFromAnyProc* setProc, NewObjProc newProc = nullptr);

    int Eval(const std::string& script);
    Tcl_Obj* GetObjResult() const { return Tcl_GetObjResult(m_interp); }
    // The result's text; the result object keeps its type.
    std::string GetStringResult() const { return Tcl_GetString(Tcl_GetObjResult(m_interp)); }
    // Clears the result and the collected output.
    void Reset();
    std::string GetOutput() const { return m_output; }

    Tcl_Interp* GetInterp() const { return m_interp; }
    bool IsSafe() const { return Tcl_IsSafe(m_interp) != 0; }

private:
    void Init(bool safe);
    static int PutsCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    static int NewObjectOfTypeCommand(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    Tcl_Interp* m_interp = nullptr;
    std::string m_output;
};

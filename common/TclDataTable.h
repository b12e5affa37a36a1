#pragma once
// The Tcl object type "datatable", whose internal value is a CDataTable owned by the object, and
// the DataTable:: commands with which scripts build and read such tables.
//
// Text form: a Tcl list of the column names, the column type words ("text", "int32", "int",
// "real", "blob") and one element per row holding the cell texts; every one of these elements is
// itself a list of double-quoted items (CTclStringArray::GetAsTclList).
#include "DataTable.h"
#include "TclInterpreter.h"

#include <tcl.h>

// The "datatable" type, registered on first use.
const Tcl_ObjType* GetDataTableType();
// A new object holding a new empty table (reference count 0).
Tcl_Obj* NewDataTableObj();
// The table of a datatable object; any other object is read as a datatable text form. Null when
// it is not one (the object is then unchanged).
CDataTable* GetDataTableFromObj(Tcl_Obj* object);
// Whether the datatable object's table was read from a text form (or copied from one that was).
// Such a table is a plain Tcl value that every holder of the text shares (a procedure's literal,
// other variables); a table a command made is changed in place wherever it is held.
bool IsDataTableFromText(Tcl_Obj* object);

// Registers the type and the ten DataTable:: commands.
void RegisterDataTableCommands(CTclInterpreter& interpreter);

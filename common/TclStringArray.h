#pragma once
// Conversion between Tcl lists and string lists (blank-separated).
#include "StringArrayEx.h"

#include <tcl.h>

#include <string>

class CTclStringArray : public CStringArrayEx
{
public:
    CTclStringArray() { SetSeparator(' '); }

    // Appends every element of the list; Tcl's result code (the interpreter, when given, holds
    // the message of a malformed list).
    int SetFromTclList(Tcl_Interp* interp, Tcl_Obj* list);
    int SetFromTclListText(Tcl_Interp* interp, const std::string& text);
    // Every item in double quotes, '\' and '"' inside it escaped, joined by the separator: a Tcl
    // list that gives back exactly these items.
    std::string GetAsTclList() const;
};

#include "TclStringArray.h"

#include <memory>

namespace {

struct TclFree
{
    void operator()(const char** elements) const { Tcl_Free(reinterpret_cast<char*>(elements)); }
};

}  // namespace

int CTclStringArray::SetFromTclList(Tcl_Interp* interp, Tcl_Obj* list)
{
    return SetFromTclListText(interp, Tcl_GetString(list));
}

int CTclStringArray::SetFromTclListText(Tcl_Interp* interp, const std::string& text)
{
    int count = 0;
    const char** elements = nullptr;
    if (Tcl_SplitList(interp, text.c_str(), &count, &elements) != TCL_OK) return TCL_ERROR;
    const std::unique_ptr<const char*, TclFree> owner(elements);
    for (int i = 0; i < count; ++i) Add(elements[i]);
    return TCL_OK;
}

std::string CTclStringArray::GetAsTclList() const
{
    std::string list;
    for (size_t i = 0; i < size(); ++i)
    {
        if (i > 0) list += GetSeparator();
        list += '"';
        for (const char c : (*this)[i])
        {
            if (c == '"' || c == '\\') list += '\\';
            list += c;
        }
        list += '"';
    }
    return list;
}

// The datatable text form that scripts hand to the DataTable:: commands.
#include "FuzzCheck.h"
#include "TclDataTable.h"

#include <tcl.h>

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    Tcl_FindExecutable((*argv)[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tcl_Obj* object = Tcl_NewStringObj(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Tcl_IncrRefCount(object);
    if (CDataTable* table = GetDataTableFromObj(object))
    {
        for (int64_t column = 0; column < table->GetColumnCount(); ++column)
            FUZZ_CHECK(table->GetColumnAt(column).GetRowCount() == table->GetRowCount());
        // The text form of what was read reads back as the same table.
        Tcl_InvalidateStringRep(object);
        Tcl_Obj* text = Tcl_NewStringObj(Tcl_GetString(object), -1);
        Tcl_IncrRefCount(text);
        CDataTable* again = GetDataTableFromObj(text);
        FUZZ_CHECK(again && again->GetRowCount() == table->GetRowCount() &&
                   again->GetColumnCount() == table->GetColumnCount());
        Tcl_DecrRefCount(text);
    }
    Tcl_DecrRefCount(object);
    return 0;
}

/*
 * Gives Tcl objects a CDataTable as their internal value and converts between that table and its
 * text. Tcl reaches the callbacks through the type record that GetDataTableType registers: they
 * free, copy, write out and parse the value. GetDataTableFromObj parses an object's text the first
 * time it is needed as a table and afterwards returns the stored pointer. The text is built only
 * when Tcl asks for it, so code that changes a table must invalidate the object's string, or the
 * old text stays in use.
 */
#include "TclDataTable.h"

#include "StringEx.h"
#include "TclStringArray.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The second pointer of a table read from a text form points here; a made table's is null.
char g_fromText;

// The object must already have the datatable type; under another type the same pointer field holds
// that type's own data. The object keeps ownership.
CDataTable* TableOf(Tcl_Obj* object)
{
    return static_cast<CDataTable*>(object->internalRep.twoPtrValue.ptr1);
}

// Hands the table over to the object. A previous internal value is not released here, so the
// caller must have freed it first.
void SetTable(Tcl_Obj* object, std::unique_ptr<CDataTable> table, bool fromText)
{
    object->typePtr = GetDataTableType();
    object->internalRep.twoPtrValue.ptr1 = table.release();
    object->internalRep.twoPtrValue.ptr2 = fromText ? &g_fromText : nullptr;
}

// Each word returned here is one that IsTypeWord accepts, so the type list written for a table
// passes the check when it is read back.
const char* TypeWord(int type)
{
    switch (type)
    {
    case 2: return "int32";
    case 3: return "int";
    case 6: return "real";
    case 7: return "blob";
    default: return "text";
    }
}

// The words CDataTable::AddColumnOfType knows: a text form with any other word is not a datatable.
bool IsTypeWord(const std::string& word)
{
    for (const char* known : {"string", "text", "integer", "int", "int64", "real", "numeric", "blob", "int32"})
        if (EqualNoCase(word, known)) return true;
    return false;
}

// interp is null when GetDataTableFromObj starts the conversion; the refusal is then reported by
// the return code alone.
int Refuse(Tcl_Interp* interp, const std::string& message)
{
    if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    return TCL_ERROR;
}

void FreeDataTable(Tcl_Obj* object)
{
    std::unique_ptr<CDataTable> owned(TableOf(object));
    object->internalRep.twoPtrValue.ptr1 = nullptr;
}

void DuplicateDataTable(Tcl_Obj* source, Tcl_Obj* copy)
{
    try
    {
        // The copy gets its own table and keeps the source's text mark.
        SetTable(copy, std::make_unique<CDataTable>(*TableOf(source)), IsDataTableFromText(source));
    }
    catch (const std::exception&)
    {
        // Tcl gives this callback no way to report failure, and an exception must not run through
        // its C code, so the process is stopped.
        Tcl_Panic("datatable: out of memory");
    }
}

void UpdateDataTableString(Tcl_Obj* object)
{
    const CDataTable& table = *TableOf(object);
    std::vector<std::string> elements;
    try
    {
        CTclStringArray names;
        CTclStringArray types;
        for (int64_t c = 0; c < table.GetColumnCount(); ++c)
        {
            names.push_back(table.GetColumnName(c));
            types.push_back(TypeWord(table.GetColumnTypeAt(c)));
        }
        // Names come first, types second, then one element per row, the order ReadDataTableText
        // expects. A table with two rows gives four elements.
        elements.push_back(names.GetAsTclList());
        elements.push_back(types.GetAsTclList());
        for (int64_t r = 0; r < table.GetRowCount(); ++r)
        {
            CTclStringArray cells;
            for (int64_t c = 0; c < table.GetColumnCount(); ++c) cells.push_back(table.GetStringAt(r, c));
            elements.push_back(cells.GetAsTclList());
        }
    }
    catch (const std::exception&)
    {
        Tcl_Panic("datatable: out of memory");
    }
    std::vector<const char*> argv;
    // These pointers refer to the strings in elements, which must stay unchanged until Tcl_Merge
    // has read them.
    for (const std::string& element : elements) argv.push_back(element.c_str());
    // Tcl_Merge returns memory from Tcl's allocator, which the object takes over and Tcl later
    // frees with it.
    object->bytes = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
    object->length = static_cast<int>(std::char_traits<char>::length(object->bytes));
}

// Fills the table as it reads, so a refusal can leave it half built; the caller must then discard
// it.
int ReadDataTableText(Tcl_Interp* interp, Tcl_Obj* object, std::unique_ptr<CDataTable>& table)
{
    CTclStringArray elements;
    if (elements.SetFromTclList(interp, object) != TCL_OK) return TCL_ERROR;
    if (elements.size() < 2) return Refuse(interp, "a datatable needs a list of column names and of column types");
    CTclStringArray names;
    CTclStringArray types;
    if (names.SetFromTclListText(interp, elements[0]) != TCL_OK || types.SetFromTclListText(interp, elements[1]) != TCL_OK)
        return TCL_ERROR;
    for (size_t c = 0; c < names.size(); ++c)
    {
        // Each name needs a known type word at the same position. Surplus type words are ignored.
        if (c >= types.size() || !IsTypeWord(types[c]))
            return Refuse(interp, "datatable column \"" + names[c] + "\" has no column type");
        table->AddColumnOfType(names[c], types[c]);
    }
    // Elements 0 and 1 are the headers, so five elements make three rows and element 4 fills row
    // first + 2.
    const int64_t first = table->AddRows(static_cast<int64_t>(elements.size() - 2));
    for (size_t r = 2; r < elements.size(); ++r)
    {
        CTclStringArray cells;
        if (cells.SetFromTclListText(interp, elements[r]) != TCL_OK) return TCL_ERROR;
        if (cells.size() > names.size()) return Refuse(interp, "datatable row has more cells than columns");
        // A row with fewer cells than columns is accepted, and its remaining cells are not set.
        for (size_t c = 0; c < cells.size(); ++c)
            table->SetStringAt(first + static_cast<int64_t>(r - 2), static_cast<int64_t>(c), cells[c]);
    }
    return TCL_OK;
}

int SetDataTableFromAny(Tcl_Interp* interp, Tcl_Obj* object)
{
    try
    {
        auto table = std::make_unique<CDataTable>();
        // On refusal the unique_ptr deletes the partly filled table.
        if (ReadDataTableText(interp, object, table) != TCL_OK) return TCL_ERROR;
        // The old value goes only once the new one is complete: a refused text leaves the object as it was.
        if (object->typePtr && object->typePtr->freeIntRepProc) object->typePtr->freeIntRepProc(object);
        SetTable(object, std::move(table), true);
        return TCL_OK;
    }
    catch (const std::exception& e)
    {
        return Refuse(interp, e.what());
    }
}

}  // namespace

const Tcl_ObjType* GetDataTableType()
{
    // The static registers the type once, and every later call returns the same pointer, on which
    // the typePtr comparisons rely.
    static const Tcl_ObjType* type = CTclInterpreter::RegisterObjType(
        "datatable", false, FreeDataTable, DuplicateDataTable, UpdateDataTableString, SetDataTableFromAny, NewDataTableObj);
    return type;
}

Tcl_Obj* NewDataTableObj()
{
    Tcl_Obj* object = Tcl_NewObj();
    // Tcl_NewObj starts with a valid empty string. Without this step Tcl would keep using that
    // string instead of asking for the table's text.
    Tcl_InvalidateStringRep(object);
    SetTable(object, std::make_unique<CDataTable>(), false);
    return object;
}

// A successful conversion replaces the object's internal value in place. No message is left on
// failure, so the caller supplies one. The table stays owned by the object and is valid only while
// the object keeps this value.
CDataTable* GetDataTableFromObj(Tcl_Obj* object)
{
    if (object->typePtr != GetDataTableType() && Tcl_ConvertToType(nullptr, object, GetDataTableType()) != TCL_OK)
        return nullptr;
    return TableOf(object);
}

bool IsDataTableFromText(Tcl_Obj* object)
{
    // The type is checked first because ptr2 has this meaning only for a datatable.
    return object->typePtr == GetDataTableType() && object->internalRep.twoPtrValue.ptr2 == &g_fromText;
}

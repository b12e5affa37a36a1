#include "TclDataTable.h"

#include "Atoi.h"

#include <cctype>
#include <exception>
#include <optional>
#include <string>

namespace {

using CommandProc = int (*)(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]);

int Fail(Tcl_Interp* interp, const char* message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

int WrongArgs(Tcl_Interp* interp, Tcl_Obj* const objv[], const char* usage)
{
    Tcl_WrongNumArgs(interp, 1, objv, usage);
    return TCL_ERROR;
}

// No C++ exception may cross Tcl's C frames: it becomes the command's error.
template <CommandProc Proc>
int Guarded(ClientData clientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    try
    {
        return Proc(clientData, interp, objc, objv);
    }
    catch (const std::exception& e)
    {
        return Fail(interp, e.what());
    }
}

// The table argument: a datatable object, or a text that reads as one.
CDataTable* TableArg(Tcl_Interp* interp, Tcl_Obj* object)
{
    CDataTable* table = GetDataTableFromObj(object);
    if (!table) Fail(interp, "Invalid data type");
    return table;
}

// The references a value passed from one variable has while a command runs: the variable's and
// the argument's.
constexpr int kOneVariablesReferences = 2;

// The table a changing command changes. A table read from a text form with more references than
// that is shared with other holders (a procedure's literal, a second variable): it is copied, the
// change goes to the copy, and the copy becomes the command's result, so that no other holder
// sees the change.
class CChangedTable
{
public:
    CChangedTable(Tcl_Interp* interp, Tcl_Obj* argument) : m_target(argument), m_table(TableArg(interp, argument))
    {
        if (!m_table || !IsDataTableFromText(argument) || argument->refCount <= kOneVariablesReferences) return;
        m_copy = Tcl_DuplicateObj(argument);
        Tcl_IncrRefCount(m_copy);
        m_target = m_copy;
        m_table = GetDataTableFromObj(m_copy);
    }
    ~CChangedTable()
    {
        if (m_copy) Tcl_DecrRefCount(m_copy);
    }
    CChangedTable(const CChangedTable&) = delete;
    CChangedTable& operator=(const CChangedTable&) = delete;

    // Null when the argument is no datatable (the error is set).
    CDataTable* Table() const { return m_table; }
    // Ends the command with the change's result: the text form is rebuilt when next needed; on
    // success the result is empty, or the copy when the change went to one.
    int Done(Tcl_Interp* interp, int result) const
    {
        Tcl_InvalidateStringRep(m_target);
        if (result != TCL_OK) return result;
        if (m_copy) Tcl_SetObjResult(interp, m_copy);
        else Tcl_ResetResult(interp);
        return TCL_OK;
    }

private:
    Tcl_Obj* m_target;
    Tcl_Obj* m_copy = nullptr;
    CDataTable* m_table;
};

bool HasType(Tcl_Obj* object, const char* typeName)
{
    return object->typePtr && object->typePtr == Tcl_GetObjType(typeName);
}

// The column of a cell address: an integer object is the index; a text is a column name, or
// the index when no column has that name and it begins with a digit.
int64_t ColumnArg(const CDataTable& table, Tcl_Obj* object)
{
    int index = 0;
    if (object->typePtr && Tcl_GetIntFromObj(nullptr, object, &index) == TCL_OK) return index;
    const std::string text = Tcl_GetString(object);
    const int64_t found = table.FindColumnIndex(text);
    if (found < 0 && !text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) return Atoi(text);
    return found;
}

bool InRange(int64_t value, int64_t count)
{
    return value >= 0 && value < count;
}

Tcl_Obj* CellObj(const CDataTable& table, int64_t row, int64_t column)
{
    switch (table.GetColumnTypeAt(column))
    {
    case 2: return Tcl_NewWideIntObj(static_cast<uint32_t>(table.GetIntAt(row, column)));
    case 3: return Tcl_NewWideIntObj(table.GetInt64At(row, column));
    case 6: return Tcl_NewDoubleObj(table.GetDoubleAt(row, column));
    case 7:
    {
        const CBlob blob = table.GetBlobAt(row, column);
        return Tcl_NewByteArrayObj(reinterpret_cast<const unsigned char*>(blob.GetBytes().data()),
                                   static_cast<int>(blob.GetLength()));
    }
    default: return Tcl_NewStringObj(table.GetStringAt(row, column).c_str(), -1);
    }
}

// Values that do not convert store 0, as the columns' own text conversions do.
void StoreTyped(CDataTable& table, int64_t row, int64_t column, Tcl_Obj* value)
{
    switch (table.GetColumnTypeAt(column))
    {
    case 1: table.SetStringAt(row, column, Tcl_GetString(value)); break;
    case 2:
    {
        int number = 0;
        Tcl_GetIntFromObj(nullptr, value, &number);
        table.SetIntAt(row, column, number);
        break;
    }
    case 3:
    {
        Tcl_WideInt number = 0;
        Tcl_GetWideIntFromObj(nullptr, value, &number);
        table.SetInt64At(row, column, number);
        break;
    }
    case 6:
    {
        double number = 0.0;
        Tcl_GetDoubleFromObj(nullptr, value, &number);
        table.SetDoubleAt(row, column, number);
        break;
    }
    default: break;  // blobs have no text form here
    }
}

int CreateTableCommand(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[])
{
    Tcl_SetObjResult(interp, NewDataTableObj());
    return TCL_OK;
}

// The array form: element "*" lists the column names, "+" optionally their type words.
int AddArrayRow(Tcl_Interp* interp, CDataTable& table, const char* arrayName, Tcl_Obj* nameList)
{
    int count = 0;
    Tcl_Obj** names = nullptr;
    if (Tcl_ListObjGetElements(interp, nameList, &count, &names) != TCL_OK) return TCL_ERROR;
    int typeCount = 0;
    Tcl_Obj** types = nullptr;
    if (Tcl_Obj* typeList = Tcl_GetVar2Ex(interp, arrayName, "+", 0))
        if (Tcl_ListObjGetElements(interp, typeList, &typeCount, &types) != TCL_OK) return TCL_ERROR;
    int64_t row = -1;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = Tcl_GetString(names[i]);
        Tcl_Obj* value = Tcl_GetVar2Ex(interp, arrayName, name.c_str(), 0);
        int64_t column = table.FindColumnIndex(name);
        if (column < 0)
        {
            std::string word = "text";
            if (i < typeCount)
                word = Tcl_GetString(types[i]);
            else if (value && HasType(value, "int"))
                word = "int";
            else if (value && HasType(value, "double"))
                word = "real";
            column = table.AddColumnOfType(name, word);
        }
        if (i == 0) row = table.AddRows(1);
        // A listed name without an element leaves its cell at the column's default.
        if (value) StoreTyped(table, row, column, value);
    }
    return TCL_OK;
}

int AddListRow(Tcl_Interp* interp, CDataTable& table, Tcl_Obj* list)
{
    int count = 0;
    Tcl_Obj** values = nullptr;
    if (Tcl_ListObjGetElements(interp, list, &count, &values) != TCL_OK) return TCL_ERROR;
    while (table.GetColumnCount() < count) table.AddColumn(std::to_string(table.GetColumnCount()), 1);
    const int64_t row = table.AddRows(1);
    for (int i = 0; i < count; ++i) table.SetStringAt(row, i, Tcl_GetString(values[i]));
    return TCL_OK;
}

int AddRowCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return WrongArgs(interp, objv, "table rowlist");
    const CChangedTable changed(interp, objv[1]);
    CDataTable* table = changed.Table();
    if (!table) return TCL_ERROR;
    const char* arrayName = Tcl_GetString(objv[2]);
    Tcl_Obj* names = Tcl_GetVar2Ex(interp, arrayName, "*", 0);
    return changed.Done(interp, names ? AddArrayRow(interp, *table, arrayName, names) : AddListRow(interp, *table, objv[2]));
}

int AddColCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return WrongArgs(interp, objv, "table colname coltype");
    const CChangedTable changed(interp, objv[1]);
    if (!changed.Table()) return TCL_ERROR;
    changed.Table()->AddColumnOfType(Tcl_GetString(objv[2]), Tcl_GetString(objv[3]));
    return changed.Done(interp, TCL_OK);
}

int DropColCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) return WrongArgs(interp, objv, "table colname");
    const CChangedTable changed(interp, objv[1]);
    if (!changed.Table()) return TCL_ERROR;
    changed.Table()->RemoveColumn(Tcl_GetString(objv[2]));
    return changed.Done(interp, TCL_OK);
}

int DropRowCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3 && objc != 4) return WrongArgs(interp, objv, "table row [count]");
    const CChangedTable changed(interp, objv[1]);
    CDataTable* table = changed.Table();
    if (!table) return TCL_ERROR;
    int row = 0;
    int count = 1;
    if (Tcl_GetIntFromObj(interp, objv[2], &row) != TCL_OK) return TCL_ERROR;
    if (objc == 4 && Tcl_GetIntFromObj(interp, objv[3], &count) != TCL_OK) return TCL_ERROR;
    if (row < 0 || count < 0 || row > table->GetRowCount() - count) return Fail(interp, "Row or column out of range");
    table->RemoveRows(row, count);
    return changed.Done(interp, TCL_OK);
}

struct Cell
{
    CDataTable* table;
    int64_t row;
    int64_t column;
};

// The table, row and column of GetAt and SetAt, checked against the table's size.
std::optional<Cell> CellArgs(Tcl_Interp* interp, CDataTable* table, Tcl_Obj* const objv[])
{
    if (!table) return std::nullopt;
    int row = 0;
    if (Tcl_GetIntFromObj(interp, objv[2], &row) != TCL_OK) return std::nullopt;
    const int64_t column = ColumnArg(*table, objv[3]);
    if (!InRange(row, table->GetRowCount()) || !InRange(column, table->GetColumnCount()))
    {
        Fail(interp, "Row or column out of range");
        return std::nullopt;
    }
    return Cell{table, row, column};
}

int GetAtCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 4) return WrongArgs(interp, objv, "o1 o2");
    const std::optional<Cell> cell = CellArgs(interp, TableArg(interp, objv[1]), objv);
    if (!cell) return TCL_ERROR;
    Tcl_SetObjResult(interp, CellObj(*cell->table, cell->row, cell->column));
    return TCL_OK;
}

int SetAtCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 5) return WrongArgs(interp, objv, "table row col value");
    const CChangedTable changed(interp, objv[1]);
    const std::optional<Cell> cell = CellArgs(interp, changed.Table(), objv);
    if (!cell) return TCL_ERROR;
    cell->table->SetStringAt(cell->row, cell->column, Tcl_GetString(objv[4]));
    return changed.Done(interp, TCL_OK);
}

template <bool Rows>
int CountCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 2) return WrongArgs(interp, objv, nullptr);
    const CDataTable* table = TableArg(interp, objv[1]);
    if (!table) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(Rows ? table->GetRowCount() : table->GetColumnCount()));
    return TCL_OK;
}

// Searches by the value's own kind: a double, another typed value as an integer (text when it
// is none), plain text without regard to case.
int64_t FindRow(const CDataTable& table, const std::string& column, Tcl_Obj* value)
{
    if (HasType(value, "double"))
    {
        double number = 0.0;
        Tcl_GetDoubleFromObj(nullptr, value, &number);
        return table.FindRowDouble(column, number);
    }
    Tcl_WideInt number = 0;
    if (value->typePtr && Tcl_GetWideIntFromObj(nullptr, value, &number) == TCL_OK)
        return table.FindRowInt64(column, number);
    return table.FindRowString(column, Tcl_GetString(value));
}

int FindValueCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 5) return WrongArgs(interp, objv, "table comparecolumn comparevalue returncolumn");
    const CDataTable* table = TableArg(interp, objv[1]);
    if (!table) return TCL_ERROR;
    const int64_t row = FindRow(*table, Tcl_GetString(objv[2]), objv[3]);
    const int64_t column = table->FindColumnIndex(Tcl_GetString(objv[4]));
    if (row < 0 || column < 0) return Fail(interp, "Row or column out of range");
    Tcl_SetObjResult(interp, CellObj(*table, row, column));
    return TCL_OK;
}

}  // namespace

void RegisterDataTableCommands(CTclInterpreter& interpreter)
{
    GetDataTableType();
    interpreter.CreateCommand("DataTable::Create", Guarded<CreateTableCommand>, &interpreter);
    interpreter.CreateCommand("DataTable::AddRow", Guarded<AddRowCommand>, nullptr);
    interpreter.CreateCommand("DataTable::AddCol", Guarded<AddColCommand>, nullptr);
    interpreter.CreateCommand("DataTable::GetAt", Guarded<GetAtCommand>, nullptr);
    interpreter.CreateCommand("DataTable::SetAt", Guarded<SetAtCommand>, nullptr);
    interpreter.CreateCommand("DataTable::RowCount", Guarded<CountCommand<true>>, nullptr);
    interpreter.CreateCommand("DataTable::ColumnCount", Guarded<CountCommand<false>>, nullptr);
    interpreter.CreateCommand("DataTable::DropCol", Guarded<DropColCommand>, nullptr);
    interpreter.CreateCommand("DataTable::DropRow", Guarded<DropRowCommand>, nullptr);
    interpreter.CreateCommand("DataTable::FindValue", Guarded<FindValueCommand>, nullptr);
}

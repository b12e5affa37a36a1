// Shaping a CDataTable from the rows of "PRAGMA table_info".
#include "DataTable.h"
#include "StringEx.h"

#include <sqlite3.h>

#include <optional>

namespace {

std::optional<int> KindOfTypeWord(const std::string& text)
{
    const std::string word = LowerCase(text);
    if (word == "integer" || word == "int") return CDataColumn::TypeInt64;
    if (word == "string" || word == "text") return CDataColumn::TypeString;
    if (word == "real") return CDataColumn::TypeDouble;
    if (word == "blob") return CDataColumn::TypeBlob;
    return std::nullopt;
}

// SQLite reports a text default as the literal of its declaration ('AutoTerm'); new rows get the
// text itself, not the quotes around it.
std::string DefaultText(const std::string& declared)
{
    if (declared.size() < 2 || declared.front() != '\'' || declared.back() != '\'') return declared;
    std::string text;
    for (size_t i = 1; i + 1 < declared.size(); ++i)
    {
        text += declared[i];
        if (declared[i] == '\'' && declared[i + 1] == '\'') ++i;
    }
    return text;
}

// Composite primary keys number their columns 1, 2, ...
bool IsKeyRow(const CDataTable& schema, int64_t row) { return schema.GetInt(row, "pk") > 0; }

void ApplyDefault(CDataTable& table, int64_t position, const CDataTable& schema, int64_t row)
{
    switch (table.GetColumnTypeAt(position))
    {
    case CDataColumn::TypeString:
        table.SetColumnDefaultStringAt(position, DefaultText(schema.GetString(row, "dflt_value")));
        break;
    case CDataColumn::TypeUInt:
        table.SetColumnDefaultIntAt(position, schema.GetInt(row, "dflt_value"));
        break;
    case CDataColumn::TypeInt64:
        table.SetColumnDefaultInt64At(position, schema.GetInt64(row, "dflt_value"));
        break;
    case CDataColumn::TypeDouble:
        table.SetColumnDefaultDoubleAt(position, schema.GetDouble(row, "dflt_value"));
        break;
    default:
        break;
    }
}

}  // namespace

int CDataTable::CreateFromSchema(const CDataTable& schema)
{
    Clear();
    // A type word outside the known ones gives no column kind: the table is left without columns.
    std::vector<int> kinds;
    for (int64_t row = 0; row < schema.GetRowCount(); ++row)
    {
        std::optional<int> kind = KindOfTypeWord(schema.GetString(row, "type"));
        if (!kind) return SQLITE_ERROR;
        kinds.push_back(*kind);
    }
    for (int64_t row = 0; row < schema.GetRowCount(); ++row)
    {
        const std::string name = schema.GetString(row, "name");
        ApplyDefault(*this, AddColumn(name, kinds[static_cast<size_t>(row)]), schema, row);
        if (IsKeyRow(schema, row)) AddKeyColumn(name);
    }
    return 0;
}

void CDataTable::ApplySchema(const CDataTable& schema)
{
    for (int64_t row = 0; row < schema.GetRowCount(); ++row)
    {
        const std::string name = schema.GetString(row, "name");
        if (IsKeyRow(schema, row)) AddKeyColumn(name);
        int64_t position = FindColumnIndex(name);
        if (position >= 0) ApplyDefault(*this, position, schema, row);
    }
}

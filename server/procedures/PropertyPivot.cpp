/*
 * Turns a list of object, attribute and value rows into a wide table in a single pass. Two maps
 * remember the output row of each id and the column of each attribute spelling, so the table's own
 * column search runs only for a spelling not met before.
 */
#include "PropertyPivot.h"

#include "DataTable.h"

#include <string>
#include <unordered_map>

void PivotProperties(const CDataTable& resolved, const std::string& keyColumn, CDataTable& output)
{
    output.Clear();
    const int64_t keyOut = output.AddColumn(keyColumn, 2);
    const int64_t key = resolved.FindColumnIndex(keyColumn);
    const int64_t attribute = resolved.FindColumnIndex("Attribute");
    const int64_t groupValue = resolved.FindColumnIndex("GroupValue");
    // When a needed column is absent, the output keeps its key column and has no rows.
    if (key < 0 || attribute < 0 || groupValue < 0) return;

    std::unordered_map<int64_t, int64_t> rowOf;
    // Exact names already placed; the table's own look-up (without regard to case) for new ones.
    std::unordered_map<std::string, int64_t> columnOf;
    for (int64_t row = 0; row < resolved.GetRowCount(); ++row)
    {
        const int64_t id = resolved.GetInt64At(row, key);
        auto [found, added] = rowOf.try_emplace(id, 0);
        if (added)
        {
            found->second = output.AddRows(1);
            output.SetInt64At(found->second, keyOut, id);
        }
        const std::string name = resolved.GetStringAt(row, attribute);
        auto [placed, first] = columnOf.try_emplace(name, 0);
        if (first)
        {
            // "Name" and a later "NAME" share one column this way; if one object has both, the
            // later row's value replaces the earlier.
            placed->second = output.FindColumnIndex(name);
            if (placed->second < 0) placed->second = output.AddColumn(name, 1);
        }
        const int64_t column = placed->second;
        if (column == keyOut) continue;
        output.SetStringAt(found->second, column, resolved.GetStringAt(row, groupValue));
    }
}

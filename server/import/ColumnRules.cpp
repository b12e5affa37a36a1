/*
 * Fills columns of one new row from the text cells of one old row, with the rule of each mapping
 * choosing the conversion and the type of setter.
 */
#include "ColumnRules.h"

#include "DataTable.h"
#include "ImportValues.h"

void ApplyColumnRules(std::span<const ColumnMapping> rules, const AssocArray& old, int oldRow, CDataTable& table,
                      int64_t row)
{
    for (const ColumnMapping& mapping : rules) {
        const std::string cell = old.GetValue(mapping.oldColumn, oldRow);
        // There is no default case: a ColumnRule added without a case here would leave its column
        // unset without any error.
        switch (mapping.rule) {
        case ColumnRule::Text: table.SetString(row, mapping.newColumn, cell); break;
        case ColumnRule::Flag: table.SetInt64(row, mapping.newColumn, OldFlag(cell)); break;
        case ColumnRule::Integer: table.SetInt64(row, mapping.newColumn, OldNumber(cell)); break;
        case ColumnRule::Decimal: table.SetDouble(row, mapping.newColumn, OldDecimal(cell)); break;
        case ColumnRule::Password: table.SetString(row, mapping.newColumn, ScrambledOldPassword(cell)); break;
        }
    }
}

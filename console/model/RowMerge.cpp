/*
 * Replays one table's recorded edits on another: removals by key first, then added and modified
 * rows in source order.
 */
#include "RowMerge.h"

#include "DataColumn.h"

#include <variant>

namespace {

void RemoveRowsWithKeys(CDataTable& target, const CDataTable& source, const std::string& keyColumn)
{
    const CRemovedValues removed = source.GetDeletedKeys(keyColumn);
    const auto* ids = std::get_if<const CInt64Array*>(&removed);
    // Only 64-bit integer keys are handled: another kind of key list, or a null pointer, removes
    // nothing.
    if (!ids || !*ids) return;
    for (int64_t id : **ids) {
        const int64_t row = target.FindRowInt64(keyColumn, id);
        if (row >= 0) target.RemoveRows(row, 1);
    }
}

} // namespace

void MergeRowChanges(CDataTable& target, const CDataTable& source, const std::string& keyColumn,
                     const RowMatcher& match)
{
    // Removals shift the target's row numbers, so match must look its row up in the target as it
    // is now, not use numbers saved before the call.
    RemoveRowsWithKeys(target, source, keyColumn);
    for (int64_t row = 0; row < source.GetRowCount(); ++row) {
        const int state = source.GetRowState(row);
        if (state == CDataColumn::StateAdded) {
            target.AppendRows(source, row, 1);
        } else if (state == CDataColumn::StateModified) {
            const int64_t into = match(source, row);
            if (into >= 0) target.CopyRows(source, row, into, 1);
        }
    }
}

#include "SnapshotRows.h"

#include "DataTable.h"

std::string LinkSnapshotRows(CDataTable& rows)
{
    for (const char* column : {"Type", "Id", "Name"})
        if (!rows.FindColumn(column)) rows.AddColumn(column, CDataColumn::TypeString);
    if (!rows.FindColumn("Parent")) rows.AddColumn("Parent", CDataColumn::TypeString);
    const int64_t count = rows.GetRowCount();
    const bool indexed = rows.FindColumn("ParentIdx") != nullptr;
    for (int64_t row = 0; row < count; ++row) {
        // Unsigned on the wire, negative for no parent.
        const int64_t parent = indexed ? int64_t(int32_t(uint32_t(rows.GetInt64(row, "ParentIdx")))) : -1;
        rows.SetString(row, "Parent", parent >= 0 && parent < count ? rows.GetString(parent, "Id") : "");
    }
    std::string current;
    // The machine's own row leads when the server knows the current snapshot; a server that sends
    // the snapshots alone starts with a snapshot, which stays.
    const bool machineRow = count > 0 && rows.GetString(0, "Type") != "VirtualMachineSnapshot";
    if (machineRow) {
        current = rows.GetString(0, "Id");
        rows.RemoveRows(0, 1);
    }
    if (machineRow && rows.GetRowCount() > 0) {
        const int64_t marker = rows.AddRows(1);
        rows.SetString(marker, "Type", kSnapshotMarkerType);
        rows.SetString(marker, "Id", "CurrentSnapshot");
        rows.SetString(marker, "Name", "Current Machine State");
        rows.SetString(marker, "Parent", current);
    }
    return current;
}

// Writes the seeds of the snapshot rows target: a chained tree with its current state, a loop,
// a repeated id and parent indexes outside the table.
#include "DataTable.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Row
{
    const char* id;
    const char* name;
    // Zero-based row of the parent in the same table, counting the machine's row as 0; 0xFFFFFFFF
    // is used for rows without a parent.
    uint32_t parentIdx;
};

void Seed(const std::filesystem::path& root, const std::string& name, const std::vector<Row>& rows)
{
    CDataTable table;
    for (const char* column : {"Type", "Id", "CreateTime", "Name", "Description"}) table.AddColumn(column, CDataColumn::TypeString);
    table.AddColumn("SnapshotId", CDataColumn::TypeUInt);
    table.AddColumn("PowerState", CDataColumn::TypeString);
    table.AddColumn("ParentIdx", CDataColumn::TypeUInt);
    for (const Row& r : rows) {
        const int64_t row = table.AddRows(1);
        // The machine's current-state row leads.
        table.SetString(row, "Type", row == 0 ? "VirtualMachine" : "VirtualMachineSnapshot");
        table.SetString(row, "Id", r.id);
        table.SetString(row, "Name", r.name);
        // Widened from unsigned, so 0xFFFFFFFF goes in as 4294967295 and not as -1.
        table.SetInt64(row, "ParentIdx", int64_t(r.parentIdx));
    }
    std::string bytes;
    // The same serialized form that the fuzz target reads back with FromBuffer.
    table.ToBuffer(bytes);
    const auto folder = root / "SnapshotRows";
    std::filesystem::create_directories(folder);
    // Binary mode keeps the bytes free of newline translation.
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];
    // s2 points to row 1, which is s1, and s3 to row 2, which is s2.
    Seed(root, "chain", {{"s3", "", 0xFFFFFFFF}, {"s1", "base", 0xFFFFFFFF}, {"s2", "middle", 1}, {"s3", "top", 2}});
    // Rows 1 and 2 are each other's parent, s1 appears in rows 0 and 1, and both 99 and 0x7FFFFFFF
    // lie beyond the five rows.
    Seed(root, "loop-and-repeat", {{"s1", "", 0xFFFFFFFF}, {"s1", "a", 2}, {"s2", "b", 1}, {"s4", "c", 99}, {"", "d", 0x7FFFFFFF}});
    Seed(root, "machine-only", {{"", "", 0xFFFFFFFF}});
    return 0;
}

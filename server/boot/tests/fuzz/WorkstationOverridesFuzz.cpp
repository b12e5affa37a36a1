// A "Workstations" override as an administrator or a console stores it: whatever it holds, the four
// lists it becomes keep one item per usable entry, in step.
#include "DisplayClientLines.h"
#include "FuzzCheck.h"
#include "ServerTableSet.h"

#include <algorithm>
#include <string>

namespace {

void AddText(CDataTable& table, std::initializer_list<std::pair<const char*, std::string>> cells)
{
    // AddRows gives back the row it added, and the cells are then set by column name, so Tables
    // adds a table's columns before it calls this.
    const int64_t row = table.AddRows(1);
    for (const auto& [column, value] : cells) table.SetString(row, column, value);
}

// The rows are tied together by their ids: the override belongs to group 1, the group the test
// asks for, and virtual id 5 stands for machine "vm" on server 7, whose Name property is "VM".
ServerTableSet Tables(const std::string& value)
{
    ServerTableSet tables;
    for (const char* column : {"OverrideObjectType", "OverrideObjectId", "Attribute", "Value"})
        tables.overrides.AddColumn(column, 1);
    AddText(tables.overrides, {{"OverrideObjectType", "TerminalServerGroup"}, {"OverrideObjectId", "1"},
                               {"Attribute", "Workstations"}, {"Value", value}});
    for (const char* column : {"id", "ServerId", "ObjectType", "ObjectId"}) tables.virtualIds.AddColumn(column, 1);
    AddText(tables.virtualIds, {{"id", "5"}, {"ServerId", "7"}, {"ObjectType", "VirtualMachine"}, {"ObjectId", "vm"}});
    for (const char* column : {"ObjectId", "Property", "Value"}) tables.virtualObjects.AddColumn(column, 1);
    AddText(tables.virtualObjects, {{"ObjectId", "5"}, {"Property", "Name"}, {"Value", "VM"}});
    return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no flag byte, and size - 1 would wrap around.
    if (size == 0) return 0;
    // The low bit of the first byte picks useNames and the rest is the override: bytes 01 41 give
    // true and "A".
    const bool useNames = (data[0] & 1) != 0;
    const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    CDataTable output;
    BuildDisplayClientOverrides(1, Tables(value), useNames, output);
    FUZZ_CHECK(output.GetRowCount() == 4);
    const std::string types = output.GetString(0, "Value");
    const auto items = [&](int64_t row) {
        const std::string list = output.GetString(row, "Value");
        return std::count(list.begin(), list.end(), ';');
    };
    for (int64_t row = 1; row < 4; ++row)
    {
        FUZZ_CHECK(items(row) == items(0));
        // An empty list and a list of one item without a separator both count zero semicolons, so
        // the count alone would let them pass as equal.
        if (types.empty()) FUZZ_CHECK(output.GetString(row, "Value").empty());
    }
    return 0;
}

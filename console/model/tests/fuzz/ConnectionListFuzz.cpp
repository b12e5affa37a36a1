// A connection text as a running terminal reports it: any bytes, parsed against fixed tables and
// every entry's members resolved. Ids and entry texts stay in step and lookups stay in range.
#include "ConnectionList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

CDataTable Table(const char* idColumn, const char* third, const std::vector<std::vector<std::string>>& rows)
{
    CDataTable table;
    table.AddColumn(idColumn, 3);
    table.AddColumn("Name", 1);
    table.AddColumn(third, 1);
    for (const auto& cells : rows) {
        const int64_t row = table.AddRows(1);
        table.SetInt64At(row, 0, std::stoll(cells[0]));
        table.SetStringAt(row, 1, cells[1]);
        table.SetStringAt(row, 2, cells[2]);
    }
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CDataTable groups =
        Table("Id", "GroupType", {{"1", "rdp", "RDP"}, {"2", "vnc", "VNC"}, {"3", "desk", "WORKSTATION"}});
    static const CDataTable servers = Table("Id", "IPAddress", {{"7", "ts", "10.0.0.1"}});
    CConnectionList list(nullptr);
    list.SetGroupTable(&groups);
    list.SetServerTable(&servers);
    list.Parse(std::string(reinterpret_cast<const char*>(data), size));
    CInt64Array members;
    for (int64_t i = 0; i < list.GetCount(); ++i) {
        list.GetNameAt(i);
        list.GetType(list.GetIdAt(i));
        list.GetMemberIds(i, members);
        if (list.IsGroupMode() && list.GetEntryText(i).size() > size) std::abort();
    }
    list.GetMemberIds(list.GetCount(), members);
    if (members.GetSize() != 0) std::abort();
    return 0;
}

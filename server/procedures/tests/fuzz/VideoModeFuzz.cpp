// Mode texts as requests and as capability rows (both come from outside: consoles and the
// capability file): the choice is always one of the rows, or "" without rows, and the same twice.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "StoredProcedures.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the request, every further line one VIDEO row.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t end = text.find('\n');
    const std::string request(text.substr(0, end));
    CDataTable capabilities;
    const int64_t attribute = capabilities.AddColumn("Attribute", 1);
    const int64_t value = capabilities.AddColumn("V1", 1);
    for (size_t start = end; start != std::string_view::npos && start < text.size();)
    {
        const size_t next = text.find('\n', start + 1);
        const int64_t row = capabilities.AddRows(1);
        capabilities.SetStringAt(row, attribute, row % 3 == 2 ? "video" : "VIDEO");
        capabilities.SetStringAt(row, value, text.substr(start + 1, next == std::string_view::npos ? next : next - start - 1));
        start = next;
    }

    CStoredProcedures procedures;
    const std::string chosen = procedures.ChooseClosestVideoMode(request, capabilities);
    if (capabilities.GetRowCount() == 0) FUZZ_CHECK(chosen.empty());
    else FUZZ_CHECK(capabilities.FindRowStringAt(value, chosen) >= 0);
    FUZZ_CHECK(procedures.ChooseClosestVideoMode(request, capabilities) == chosen);
    return 0;
}

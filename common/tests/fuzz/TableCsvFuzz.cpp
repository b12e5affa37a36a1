// Comma-separated text read into a table.
#include "DataTable.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataTable table;
    const int read = table.FromCsv(std::string_view(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(read == 0 || read == -1);
    // Checked after a refusal too: even then the columns must agree with the table's row count.
    for (int64_t column = 0; column < table.GetColumnCount(); ++column)
        FUZZ_CHECK(table.GetColumnAt(column).GetRowCount() == table.GetRowCount());
    // The text is dropped; the call just has to cope with whatever was read.
    table.ToCsv();
    return 0;
}

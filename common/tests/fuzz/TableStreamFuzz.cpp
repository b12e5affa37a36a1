// The table stream as the console and partner servers send it.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "Serialize.h"
#include "TableFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        CDataTable table;
        CAllocationPeak peak;
        const int read = table.FromBuffer(bytes);
        FUZZ_CHECK(read == 0 || read == -1);
        // Rows are paid for by the stream even when no column holds them.
        if (read == 0) table.AddColumn("Added", CDataColumn::TypeUInt);
        FUZZ_CHECK_MEMORY(peak, size, CDataTable::StreamMemoryPerByte);
        if (read == 0)
        {
            // What was accepted is written again byte for byte.
            const std::string written = Stream(table);
            CDataTable again;
            FUZZ_CHECK(again.FromBuffer(written) == 0);
            FUZZ_CHECK(Stream(again) == written);
        }
    }
    // Reading adds to a table; a refused stream leaves it as it was.
    CDataTable table = IdNameTable();
    const std::string before = Stream(table);
    CSerialize stream(bytes);
    if (table.ReadFrom(stream) != 0) FUZZ_CHECK(Stream(table) == before);
    return 0;
}

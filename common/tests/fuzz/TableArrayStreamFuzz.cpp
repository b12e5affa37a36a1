// The table-array stream: the answer of multi-statement queries.
#include "DataTableArray.h"
#include "FuzzCheck.h"
#include "TableFixtures.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A filled table, an empty one, a slot without a table and another empty one.
    CDataTable filled = IdNameTable(), first, last;
    CDataTableArray array{&filled, &first, nullptr, &last};
    const std::string before[] = {Stream(filled), Stream(first), Stream(last)};
    int read = -1;
    {
        CAllocationPeak peak;
        try
        {
            read = array.FromBuffer(bytes);
        }
        catch (const std::invalid_argument&)
        {
            // more tables than the array holds: refused like a damaged stream
        }
        FUZZ_CHECK_MEMORY(peak, size, CDataTable::StreamMemoryPerByte);
    }
    FUZZ_CHECK(read == 0 || read == -1);
    if (read != 0)
    {
        // All or nothing: every table as it was.
        FUZZ_CHECK(Stream(filled) == before[0] && Stream(first) == before[1] && Stream(last) == before[2]);
        return 0;
    }
    // Rows that no column holds are paid for by the bytes after the row count, which the written
    // form may lack where the input had records that carry nothing: no round trip for those.
    for (const CDataTable* table : array)
        if (table && table->GetColumnCount() == 0 && table->GetRowCount() > 0) return 0;
    std::string written;
    array.ToBuffer(written);
    CDataTable a, b, c;
    CDataTableArray again{&a, &b, &c};
    FUZZ_CHECK(again.FromBuffer(written) == 0);
    std::string rewritten;
    again.ToBuffer(rewritten);
    FUZZ_CHECK(rewritten == written);
    return 0;
}

// A statement and its parameters as the console and partner servers send them.
#include "FuzzCheck.h"
#include "SqlQuery.h"
#include "SqlVariableArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CSqlQuery query;
    query.SetSql("DELETE FROM t");
    query.AddVariable("old", 1);
    int read = 0;
    {
        CAllocationPeak peak;
        read = query.FromBytes(bytes);
        FUZZ_CHECK_MEMORY(peak, size, CSqlVariableArray::StreamMemoryPerByte);
    }
    FUZZ_CHECK(read == 0 || read == -1);
    if (read != 0)
    {
        // Nothing of a refused stream may run.
        FUZZ_CHECK(query.GetSql().empty() && query.GetVariables().empty());
        return 0;
    }
    std::string written;
    query.ToBytes(written);
    // Every record the writer writes was in what was accepted: the writer adds no more than the
    // NUL that a text block may lack (the query's text, and each variable's name and text value).
    FUZZ_CHECK(written.size() <= size + 1 + 2 * query.GetVariables().size());
    CSqlQuery again;
    FUZZ_CHECK(again.FromBytes(written) == 0);
    std::string rewritten;
    again.ToBytes(rewritten);
    FUZZ_CHECK(rewritten == written);
    return 0;
}

// An id list as attributes and server columns hold it: any bytes. Every id read stands in the
// text as a whole part, none twice, and the SQL list names exactly the ids read.
#include "IdList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CTableIdArray ids = ParseIdList(text);
    for (int64_t i = 0; i < ids.GetCount(); ++i) {
        if (text.find(std::to_string(ids[i])) == std::string::npos) std::abort();
        for (int64_t j = 0; j < i; ++j)
            if (ids[i] == ids[j]) std::abort();
    }
    if (ids.IsEmpty()) return 0;
    const std::string sql = SqlIdInList("Id", ids);
    const std::string expected = "[Id] IN (" + [&] {
        std::string joined;
        for (int64_t i = 0; i < ids.GetCount(); ++i) joined += (i ? "," : "") + std::to_string(ids[i]);
        return joined;
    }() + ")";
    if (sql != expected) std::abort();
    return 0;
}

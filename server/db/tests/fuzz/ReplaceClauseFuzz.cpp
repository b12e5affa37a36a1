// A caller's statement text as the authorizer scans it for a REPLACE clause: any bytes, unclosed
// quotes and comments included, are read within their bounds.
#include "ReplaceClause.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HasReplaceClause(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

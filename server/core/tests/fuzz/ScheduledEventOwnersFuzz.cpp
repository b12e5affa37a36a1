// The scheduler's owners' file as the server reads it: whatever the bytes, each owner written
// back and read again is the same.
#include "FuzzCheck.h"
#include "ScheduledEventOwners.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto owners = ParseScheduledEventOwners(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [id, account] : owners) FUZZ_CHECK(!account.empty() && account.find('\n') == std::string::npos);
    FUZZ_CHECK(ParseScheduledEventOwners(FormatScheduledEventOwners(owners)) == owners);
    return 0;
}

// The kernel's address dump as the adapter list reads it: any bytes end the chunk without reading
// past it, and every interface found comes from a message of the chunk.
#include "FuzzCheck.h"
#include "IpAdapterInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::set<unsigned> leased;
    ReadLeasedAddresses(std::string_view(reinterpret_cast<const char*>(data), size), leased);
    FUZZ_CHECK(leased.count(0) == 0);
    FUZZ_CHECK(leased.size() <= size / 16);
    return 0;
}

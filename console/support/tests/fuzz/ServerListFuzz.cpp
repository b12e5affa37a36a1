// A saved server list as the user's settings may hold it: any bytes. The names read back are
// never empty, hold no comma, and written again read as the same names.
#include "ServerList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> names = ParseServerList(std::string(reinterpret_cast<const char*>(data), size));
    std::string written;
    for (const auto& name : names) {
        if (name.empty() || name.find(',') != std::string::npos) std::abort();
        written += name + ",";
    }
    if (ParseServerList(written) != names) std::abort();
    return 0;
}

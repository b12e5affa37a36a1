// Names from consoles and peers: an accepted name is relative, has no "..", NUL or '\', and
// normalising it again changes nothing.
#include "FuzzCheck.h"
#include "InstallName.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> relative = NormalizeInstallName(name);
    if (!relative) return 0;
    FUZZ_CHECK(!relative->empty() && (*relative)[0] != '/');
    FUZZ_CHECK(relative->find('\0') == std::string::npos && relative->find('\\') == std::string::npos);
    const std::string wrapped = "/" + *relative + "/";
    FUZZ_CHECK(wrapped.find("/../") == std::string::npos && wrapped.find("/./") == std::string::npos &&
               wrapped.find("//") == std::string::npos);
    FUZZ_CHECK(NormalizeInstallName(*relative) == relative);
    IsProtectedInstallFile(*relative);
    return 0;
}

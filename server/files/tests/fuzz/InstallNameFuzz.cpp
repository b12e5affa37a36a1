// Names from consoles and peers: an accepted name is relative, has no ".." part and no NUL, and
// normalising it again changes nothing.
#include "InstallName.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> relative = NormalizeInstallName(name);
    if (!relative) return 0;
    if (relative->empty() || (*relative)[0] == '/' || relative->find('\0') != std::string::npos ||
        relative->find('\\') != std::string::npos)
        std::abort();
    if (*relative == ".." || relative->rfind("../", 0) == 0 || relative->find("/../") != std::string::npos ||
        (relative->size() >= 3 && relative->compare(relative->size() - 3, 3, "/..") == 0))
        std::abort();
    if (NormalizeInstallName(*relative) != relative) std::abort();
    IsProtectedInstallFile(*relative);
    return 0;
}

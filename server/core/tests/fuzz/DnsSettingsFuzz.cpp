// The resolver's file as the server reads it: every value is one word and the same bytes read the
// same way twice.
#include "DnsSettings.h"
#include "FuzzCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

bool IsOneWord(const std::string& text)
{
    return text.find_first_of(" \t\n\v\f\r") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("resolv.conf", 0);
    if (fd < 0) return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (written) {
        const DnsSettings first = ReadDnsSettingsFile(path);
        FUZZ_CHECK(IsOneWord(first.domain) && IsOneWord(first.nameServers));
        const DnsSettings again = ReadDnsSettingsFile(path);
        FUZZ_CHECK(again.domain == first.domain && again.nameServers == first.nameServers);
    }
    close(fd);
    return 0;
}

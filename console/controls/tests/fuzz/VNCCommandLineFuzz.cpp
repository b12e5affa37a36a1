// The shadow viewer's command line, built from a terminal's address and port as the server's
// rows hold them. Whatever the text, an accepted line names one address without a blank or a
// leading "-", and a port in 1-65535.
#include "FuzzCheck.h"
#include "VNCOptions.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const auto options = ParseVNCCommandLine(line);
    if (!options) return 0;
    FUZZ_CHECK(!options->host.empty());
    FUZZ_CHECK(options->host[0] != '-');
    FUZZ_CHECK(options->host.find_first_of(" \t\n\r\v\f") == std::string::npos);
    FUZZ_CHECK(options->port >= 1 && options->port <= 65535);
    FUZZ_CHECK(line.find(options->host) != std::string::npos);
    return 0;
}

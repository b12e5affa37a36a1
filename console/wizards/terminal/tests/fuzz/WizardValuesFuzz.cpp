// Attribute values as other consoles, tools and terminals store them: any bytes read as a flag
// word, a spin position and a monitor count over per-screen display-client lists. Positions stay
// in range, the joined list holds each id once and never more than five screens are read.
#include "SpinButtonCtrl.h"
#include "TerminalWizardValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    IsHexNonZero(text);
    for (const auto& [lower, upper] : {std::pair{0, 300}, std::pair{1, 300}, std::pair{300, 1}}) {
        const int32_t position = ParseSpinPosition(text, lower, upper);
        if (position < std::min(lower, upper) || position > std::max(lower, upper)) std::abort();
    }
    int reads = 0;
    const std::string joined = JoinScreenDisplayClients(text, [&](int screen) {
        if (screen < 1 || screen > 5) std::abort();
        ++reads;
        return text;
    });
    if (reads > 5) std::abort();
    std::set<std::string> seen;
    size_t start = 0;
    while (!joined.empty() && start <= joined.size()) {
        const size_t end = std::min(joined.find(';', start), joined.size());
        if (!seen.insert(joined.substr(start, end - start)).second) std::abort();
        start = end + 1;
    }
    return 0;
}

// Attribute values as other consoles, tools and terminals store them: any bytes read as a flag
// word, a spin position, a monitor count over per-screen display-client lists, a video-port
// mapping, an experience word, a workstation list and a stored rectangle. Positions stay in range,
// the joined list holds each id once, never more than five screens are read, the mapping is a
// permutation, a workstation list written back reads the same and a rectangle keeps its size.
#include "Atoi.h"
#include "ScreenLayoutGeometry.h"
#include "SpinButtonCtrl.h"
#include "TerminalWizardValues.h"
#include "WorkstationEntry.h"

#include <algorithm>
#include <array>
#include <vector>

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
    std::array<int, 5> mapping = ReadPortMapping(text);
    std::sort(mapping.begin(), mapping.end());
    if (mapping != std::array<int, 5>{1, 2, 3, 4, 5}) std::abort();
    ParseExperienceSetting(text);
    std::vector<CWorkstationEntry> entries;
    for (const std::vector<std::string>& fields : SplitWorkstations(text))
        if (!IsVirtualWorkstation(fields)) entries.push_back(PhysicalWorkstation(fields));
    const std::string stored = FormatWorkstations(entries);
    if (SplitWorkstations(stored).size() != entries.size()) std::abort();
    std::array<int64_t, 4> edges{};
    for (size_t field = 0, at = 0; field < edges.size() && at <= text.size(); ++field) {
        const size_t end = std::min(text.find(';', at), text.size());
        edges[field] = Atoi64(text.substr(at, end - at));
        at = end + 1;
    }
    CRectEx rect;
    if (StoredRect(edges[0], edges[1], edges[2], edges[3], rect) &&
        (int64_t(rect.right) - rect.left != edges[2] || int64_t(rect.bottom) - rect.top != edges[3]))
        std::abort();
    return 0;
}

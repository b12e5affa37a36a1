#include "StoredProcedures.h"

#include "DataTable.h"
#include "StringEx.h"
#include "VideoModeString.h"

#include <vector>

namespace {

struct VideoMode
{
    std::string text;
    int width = 0;
    int height = 0;
    int depth = 0;
    int refresh = 0;
};

using Modes = std::vector<const VideoMode*>;

// The candidates whose field equals the wanted value; failing that, those holding the largest
// value at most the wanted one and at least `floor`.
template <class Field>
Modes Narrow(const Modes& candidates, Field field, int wanted, int floor)
{
    Modes kept;
    for (const VideoMode* mode : candidates)
        if (field(*mode) == wanted) kept.push_back(mode);
    if (!kept.empty()) return kept;
    bool found = false;
    int best = 0;
    for (const VideoMode* mode : candidates)
    {
        const int value = field(*mode);
        if (value <= wanted && value >= floor && (!found || value > best))
        {
            best = value;
            found = true;
        }
    }
    if (!found) return kept;
    for (const VideoMode* mode : candidates)
        if (field(*mode) == best) kept.push_back(mode);
    return kept;
}

}  // namespace

std::string CStoredProcedures::ChooseClosestVideoMode(const std::string& mode, const CDataTable& capabilities)
{
    // A text that leaves a part out keeps the part of the mode parsed before it.
    int width = 0, height = 0, depth = 0, refresh = 0;
    std::vector<VideoMode> modes;
    for (int64_t row = 0; row < capabilities.GetRowCount(); ++row)
    {
        if (!EqualNoCase(capabilities.GetString(row, "Attribute"), "VIDEO")) continue;
        const std::string text = capabilities.GetString(row, "V1");
        CVideoModeString(text).GetVideoMode(width, height, &depth, &refresh);
        modes.push_back({text, width, height, depth, refresh});
    }
    if (modes.empty()) return {};
    const std::string fallback = modes.back().text;
    CVideoModeString(mode).GetVideoMode(width, height, &depth, &refresh);

    Modes candidates;
    for (const VideoMode& entry : modes)
        if (entry.width == width && entry.height == height) candidates.push_back(&entry);
    if (candidates.empty())
    {
        // The widest mode narrower than the request, of any height.
        int narrower = 0;
        for (const VideoMode& entry : modes)
            if (entry.width < width && entry.width > narrower) narrower = entry.width;
        if (narrower <= 0) return fallback;
        for (const VideoMode& entry : modes)
            if (entry.width == narrower) candidates.push_back(&entry);
    }
    candidates = Narrow(candidates, [](const VideoMode& m) { return m.depth; }, depth, 1);
    if (candidates.empty()) return fallback;
    candidates = Narrow(candidates, [](const VideoMode& m) { return m.refresh; }, refresh, 0);
    if (candidates.empty()) return fallback;
    return candidates.front()->text;
}

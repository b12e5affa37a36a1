// Video-mode texts as the capability rows and stored `VideoMode` values give them, and stored
// selector sizes: any bytes, one mode a line. The sorted list stays ordered, every line is found
// again, a combination found is one of the rows, and sizes map only to entries that exist.
#include "Atoi.h"
#include "TermPropWizardSelectorOptions.h"
#include "VideoMode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int Compare(const CVideoMode& modes, int64_t a, int64_t b) { return CVideoMode::CompareModes(modes.GetMode(a), modes.GetMode(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CVideoMode modes;
    modes.m_strModel = text.size() % 2 ? "PersonalComputer" : "";
    size_t start = 0;
    while (start <= text.size() && modes.GetRowCount() < 64) {
        const size_t end = std::min(text.find('\n', start), text.size());
        modes.AddMode(text.substr(start, end - start));
        start = end + 1;
    }
    modes.SortByColumn("Mode", [](const CDataColumn& column, uint64_t a, uint64_t b) {
        return CVideoMode::CompareModes(column.GetString(int64_t(a)), column.GetString(int64_t(b)));
    });
    for (int64_t row = 0; row < modes.GetRowCount(); ++row) {
        if (row > 0 && Compare(modes, row - 1, row) > 0) std::abort();
        if (modes.FindMode(modes.GetMode(row)) < 0) std::abort();
        const int64_t found = modes.FindModeRow(modes.GetResolution(row), modes.GetColorDepth(row), modes.GetRefreshRate(row));
        if (found < 0 || found >= modes.GetRowCount()) std::abort();
        unsigned width = 0, height = 0;
        CVideoMode::ParseSize(modes.GetMode(row), width, height);
    }
    const int index = FindSelectorSizeIndex(Atoi(text));
    if (index < -1 || (index >= 0 && SelectorSizeValue(index) != Atoi(text))) std::abort();
    return 0;
}

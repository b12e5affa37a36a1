// What the server stores for an overlay and a camera: the four geometry texts, option numbers, a
// management address template with the camera's address, port and user name. Any bytes, split
// at NUL into the fields. Numbers read are always finite and cut to ints without overflow; a
// layout match needs the grid's own count; an address opened is an http or https one.
#include "CameraViewPage.h"
#include "OverlayLayout.h"
#include "OverlayNumbers.h"
#include "OverlayOptionTables.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t index = 0; index < size; ++index) {
        if (data[index] == 0 && fields.size() < 8)
            fields.emplace_back();
        else
            fields.back() += char(data[index]);
    }
    fields.resize(8);
    COverlayLayout stored;
    double numbers[4];
    for (int index = 0; index < 4; ++index) {
        numbers[index] = StoredOverlayNumber(fields[size_t(index)]);
        if (!std::isfinite(numbers[index])) std::abort();
        const long long cut = CutToInt(numbers[index] * 1280.0);
        if (std::fabs(double(cut)) > std::fabs(numbers[index] * 1280.0) + 1) std::abort();
    }
    stored.Add(fields[4], CFRect(numbers[0], numbers[1], numbers[0] + numbers[2], numbers[1] + numbers[3]));
    std::vector<CFRect> rects{stored.GetRect(0)};
    for (size_t layout = 0; layout < PredefinedLayouts().size(); ++layout) {
        COverlayLayout grid;
        for (const CFRect& cell : PredefinedRects(layout)) grid.Add("", cell);
        if (grid.SameRects(rects) && grid.GetCount() != 1) std::abort();
    }
    const int option = CutToInt(StoredOverlayNumber(fields[4]));
    if (OverlayOptionText(OverlayNameSizes(), option).empty()) std::abort();
    if (GetOverlayBorderSizeAt(FindOverlayBorderSizeIndex(option)) < 0) std::abort();
    const std::string address = CameraManagementAddress(fields[5], fields[6], fields[7], fields[4]);
    std::string scheme = address.substr(0, 4);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (IsOpenableCameraAddress(address) && scheme != "http") std::abort();
    return 0;
}

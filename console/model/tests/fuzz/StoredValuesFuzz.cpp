// What an installed capability file and other tools leave in camera and server rows: a LIST's
// items, the YESNO values, a URL template, a stored address, numbers typed or stored. Any bytes,
// split at NUL into the fields. Every shown item is one of the list's, the URL's two parts make
// the URL again, an address shown reads back as it was stored.
#include "StoredValues.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(1);
    for (size_t index = 0; index < size; ++index) {
        if (data[index] == 0 && fields.size() < 6)
            fields.emplace_back();
        else
            fields.back() += char(data[index]);
    }
    fields.resize(6);
    const std::string& value = fields[0];
    const std::vector<std::string> items = SplitListItems(fields[1]);
    const int shown = FindListItem(items, value);
    if (shown < -1 || shown >= int(items.size())) std::abort();
    if (shown >= 0 && items[size_t(shown)].size() < value.size()) std::abort();
    const int yesNo = FindYesNoItem(value, fields[1], fields[2], fields[3]);
    if (yesNo < -1 || yesNo > 1) std::abort();
    const std::string stored = YesNoValue(yesNo == 0 ? "YES" : yesNo == 1 ? "NO" : "", fields[1], fields[2], fields[3]);
    if (yesNo >= 0 && stored != (yesNo == 0 ? fields[1] : fields[2])) std::abort();
    const auto [prefix, rest] = SplitCameraUrl(fields[4]);
    if (prefix + rest != fields[4]) std::abort();
    const int level = FindEncryptionLevel(value);
    if (level < 0 || level > 4) std::abort();
    EditInteger(fields[5]);
    EditReal(fields[5]);
    if (const auto quad = ParseDottedQuad(fields[5])) {
        const std::string back = std::to_string((*quad)[0]) + "." + std::to_string((*quad)[1]) + "." +
                                 std::to_string((*quad)[2]) + "." + std::to_string((*quad)[3]);
        if (ParseDottedQuad(back) != quad) std::abort();
    }
    return 0;
}

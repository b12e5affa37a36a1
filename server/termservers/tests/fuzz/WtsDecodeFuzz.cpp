// Session values as a terminal server returns them: the text reader stops at the first NUL and
// writes valid UTF-8; the address is empty or a dotted quad.
#include <cstdint>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "WtsDecode.h"

namespace
{
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<uint8_t>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<uint8_t>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const std::string text = DecodeWtsText(bytes);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(IsValidUtf8(text));
    FUZZ_CHECK(text.size() <= size / 2 * 3);
    const std::string address = DecodeClientAddress(bytes);
    FUZZ_CHECK(address.empty() || (address.size() >= 7 && address.size() <= 15));
    uint32_t number = 0;
    FUZZ_CHECK(DecodeWtsUInt32(bytes, number) == (size >= 4));
    return 0;
}

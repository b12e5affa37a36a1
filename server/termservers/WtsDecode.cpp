/*
 * Builds every number from single bytes, low byte first, so the result does not depend on the
 * host's byte order or the buffer's alignment. Text goes from UTF-16 units to code points and then
 * to UTF-8, and the address reader takes its family from DecodeWtsUInt32.
 */
#include "WtsDecode.h"

#include <cstdio>

namespace
{
// The range of the code point picks one to four bytes, and each byte after the first carries six
// bits: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr uint32_t kReplacement = 0xFFFD;
}  // namespace

std::string DecodeWtsText(std::span<const uint8_t> buffer)
{
    std::string out;
    const size_t units = buffer.size() / 2;
    auto unit = [&](size_t i) { return static_cast<uint32_t>(buffer[2 * i] | (buffer[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i)
    {
        const uint32_t c = unit(i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000)
        {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment then skips
            // the low half.
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        }
        else if (c >= 0xD800 && c < 0xE000)
            AppendUtf8(out, kReplacement);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string DecodeClientAddress(std::span<const uint8_t> buffer)
{
    constexpr size_t kFamilyBytes = 4;
    constexpr uint32_t kFamilyIPv4 = 2;
    uint32_t family = 0;
    if (buffer.size() < kFamilyBytes + 6 || !DecodeWtsUInt32(buffer, family) || family != kFamilyIPv4) return {};
    const uint8_t* address = buffer.data() + kFamilyBytes;
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[2], address[3], address[4], address[5]);
    return text;
}

bool DecodeWtsUInt32(std::span<const uint8_t> buffer, uint32_t& value)
{
    if (buffer.size() < 4) return false;
    value = buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
    return true;
}

bool DecodeWtsUInt16(std::span<const uint8_t> buffer, uint16_t& value)
{
    if (buffer.size() < 2) return false;
    value = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
    return true;
}

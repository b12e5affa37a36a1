/*
 * Keeps immutable bytes behind a shared pointer and converts between Windows-1252 text and
 * UTF-16LE. FromText widens through CodePageToUtf16 and splits each unit into two bytes, low byte
 * first; ToText rejoins them and narrows through Utf16ToCodePage. Both directions share kHigh,
 * indexed by byte - 0x80 one way and searched the other way.
 */
#include "Blob.h"

#include <array>

namespace
{
// 0x80-0x9F of Windows-1252; the five unassigned bytes map to the same code point, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char ToCodePage(char16_t unit)
{
    // These units equal their byte value. 0x80 to 0x9F is left to the table search, where U+0081
    // finds its own entry and gives byte 0x81.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == unit) return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

// A zero length still allocates a string, so such a blob is not null, though it compares equal to
// a null one.
CBlob::CBlob(const void* bytes, size_t length)
    : m_bytes(std::make_shared<const std::string>(static_cast<const char*>(bytes), length))
{
}

CBlob::CBlob(std::string_view bytes) : CBlob(bytes.data(), bytes.size()) {}

CBlob CBlob::FromText(std::string_view text)
{
    std::u16string wide = CodePageToUtf16(text);
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t unit : wide)
    {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return CBlob(bytes);
}

std::string CBlob::ToText() const
{
    std::string_view bytes = GetBytes();
    std::u16string wide;
    // An odd last byte is dropped, since it has no partner to form a unit.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0) break;
        wide.push_back(unit);
    }
    return Utf16ToCodePage(wide);
}

std::u16string CodePageToUtf16(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text)
    {
        auto byte = static_cast<unsigned char>(c);
        wide.push_back(byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char16_t(byte));
    }
    return wide;
}

std::string Utf16ToCodePage(std::u16string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char16_t unit = text[i];
        // A surrogate pair is one character, and one '?'.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            ++i;
        // An unpaired surrogate also ends up here and gives one '?'.
        narrow.push_back(ToCodePage(unit));
    }
    return narrow;
}

#pragma once
// A shared, reference-counted byte string: copying a blob copies a reference, the bytes are
// freed with the last one. A null blob holds no bytes and counts as empty.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class CBlob
{
public:
    CBlob() = default;
    CBlob(const void* bytes, size_t length);
    explicit CBlob(std::string_view bytes);

    // The 8-bit text (Windows-1252) as UTF-16LE code units, two bytes each, no terminator.
    static CBlob FromText(std::string_view text);

    bool IsNull() const { return !m_bytes; }
    size_t GetLength() const { return m_bytes ? m_bytes->size() : 0; }
    std::string_view GetBytes() const { return m_bytes ? std::string_view(*m_bytes) : std::string_view(); }

    // The bytes read as a NUL-terminated UTF-16LE string, converted to 8-bit text.
    std::string ToText() const;

    // Equal contents; a null and an empty blob are equal.
    bool operator==(const CBlob& other) const { return GetBytes() == other.GetBytes(); }

private:
    std::shared_ptr<const std::string> m_bytes;
};

// Windows-1252 <-> UTF-16 with a fixed table, independent of the process locale. Characters
// without an 8-bit form become '?'.
std::u16string CodePageToUtf16(std::string_view text);
std::string Utf16ToCodePage(std::u16string_view text);

#pragma once
// A text of hexadecimal digit pairs together with the bytes it stands for.
#include "StringEx.h"

#include <cstdint>
#include <string>
#include <vector>

class CHexString : public CStringEx
{
public:
    void SetHexText(const std::string& text);
    // One byte per digit pair (a trailing odd digit is ignored); a pair that is not hexadecimal
    // gives the value of its valid leading part, 0 if none.
    void DecodeHex();
    // Sets the text to the bytes, two lower-case digits each, and keeps the bytes.
    void FormatBytes(const uint8_t* bytes, size_t count);

    const uint8_t* GetBytes() const { return m_bytes.data(); }
    size_t GetByteCount() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

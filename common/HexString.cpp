/*
 * Keeps a hex text and its decoded bytes together, setting both from either side.
 */
#include "HexString.h"

#include "Encryption.h"

#include <cstdlib>

void CHexString::SetHexText(const std::string& text)
{
    assign(text);
    DecodeHex();
}

void CHexString::DecodeHex()
{
    m_bytes.assign(size() / 2, 0);
    for (size_t i = 0; i < m_bytes.size(); ++i)
    {
        const char pair[3] = {(*this)[2 * i], (*this)[2 * i + 1], '\0'};
        // strtoul stops at the first invalid character: 4f gives 79, 4g gives 4 and g4 gives 0.
        m_bytes[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
}

void CHexString::FormatBytes(const uint8_t* bytes, size_t count)
{
    assign(CEncryption::BytesToHex(bytes, count));
    m_bytes.assign(bytes, bytes + count);
}

#include "ScrambledPassword.h"

#include "Encryption.h"
#include "Hex.h"
#include "platform/Settings.h"

#include <vector>

uint8_t GetScrambleMask()
{
    return static_cast<uint8_t>(GetSettingInt("PasswordScrambleMask", kDefaultScrambleMask));
}

uint8_t GetScrambleStart()
{
    return static_cast<uint8_t>(GetSettingInt("PasswordScrambleStart", kDefaultScrambleStart));
}

std::string CScrambledPassword::GetScrambled()
{
    if (m_plain.empty() || m_plain.size() >= 0xFFFF) return {};
    const size_t header = m_plain.size() + 1;
    const uint8_t mask = GetScrambleMask();
    std::vector<uint8_t> bytes;
    bytes.reserve(m_plain.size() + 3);
    bytes.push_back(static_cast<uint8_t>(header >> 8));
    bytes.push_back(static_cast<uint8_t>(header & 0xFF));
    bytes.push_back(mask);
    uint8_t chain = GetScrambleStart();
    for (const char c : m_plain)
    {
        chain = static_cast<uint8_t>(chain ^ static_cast<uint8_t>(c) ^ mask);
        bytes.push_back(chain);
    }
    m_scrambled = CEncryption::BytesToHex(bytes.data(), bytes.size());
    return m_scrambled;
}

std::string CScrambledPassword::GetPlain()
{
    m_plain.clear();
    const size_t byteCount = m_scrambled.size() / 2;
    if (byteCount < 3) return m_plain;
    auto byteAt = [this](size_t i) {
        return static_cast<uint8_t>(HexDigitValue(m_scrambled[2 * i]) * 16 + HexDigitValue(m_scrambled[2 * i + 1]));
    };
    const size_t header = size_t{byteAt(0)} << 8 | byteAt(1);
    // A header of 0 or one that claims more characters than the form holds means a damaged form.
    if (header == 0 || header - 1 > byteCount - 3) return m_plain;
    const uint8_t mask = byteAt(2);
    uint8_t chain = GetScrambleStart();
    std::string plain;
    plain.reserve(header - 1);
    for (size_t i = 0; i < header - 1; ++i)
    {
        const uint8_t d = byteAt(3 + i);
        plain += static_cast<char>(chain ^ d ^ mask);
        chain = d;
    }
    m_plain = std::move(plain);
    return m_plain;
}

#pragma once
// The reversible scrambling in which user, camera and terminal passwords are stored as attribute
// values. Scrambled form, as lower-case hex: plain length + 1 (16 bits, high byte first), the mask
// byte, then one chain byte per character (chain = previous chain ^ character ^ mask).
#include <cstdint>
#include <string>

// The constants shared by server and console. Settings "PasswordScrambleMask" and
// "PasswordScrambleStart" override them; the reader takes the mask from the scrambled form itself.
inline constexpr uint8_t kDefaultScrambleMask = 0x5A;
inline constexpr uint8_t kDefaultScrambleStart = 0xC3;
uint8_t GetScrambleMask();
uint8_t GetScrambleStart();

class CScrambledPassword
{
public:
    void SetPlain(const std::string& plain) { m_plain = plain; }
    void SetScrambled(const std::string& scrambled) { m_scrambled = scrambled; }

    // Empty for an empty plain text (the kept form is then unchanged) and for a text too long for
    // the 16-bit length header.
    std::string GetScrambled();
    // Empty for an empty or damaged scrambled form.
    std::string GetPlain();

private:
    std::string m_scrambled;
    std::string m_plain;
};

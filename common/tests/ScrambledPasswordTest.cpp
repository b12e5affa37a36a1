/*
 * Checks the scrambled form of a password against known digits and by turning it back into plain
 * text. The form is lower-case hex: a two-byte length, a mask byte, then one byte per character,
 * chained to the byte before it. The mask and the start of the chain can come from the settings,
 * so the tests that depend on them install temporary settings before scrambling.
 */
#include "ScrambledPassword.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

namespace {

std::string Scramble(const std::string& plain)
{
    CScrambledPassword password;
    password.SetPlain(plain);
    return password.GetScrambled();
}

std::string Unscramble(const std::string& scrambled)
{
    CScrambledPassword password;
    password.SetScrambled(scrambled);
    return password.GetPlain();
}

TEST(ScrambledPassword, StoredFormOfTheSystemConstants)
{
    CTempSettings settings("");
    // Header 0004, mask 5a, chain from c3: c3^'a'^5a = f8, f8^'b'^5a = c0, c0^'c'^5a = f9.
    EXPECT_EQ(Scramble("abc"), "00045af8c0f9");
    EXPECT_EQ(Unscramble("00045af8c0f9"), "abc");
    EXPECT_EQ(Unscramble("00045AF8C0F9"), "abc");
}

TEST(ScrambledPassword, RoundTrips)
{
    CTempSettings settings("");
    // Covers bytes above 0x7f and lengths whose count needs the second length byte.
    for (const std::string& plain : {std::string("x"), std::string("P@ss word;'\""), std::string("\xe9\x80\xff", 3),
                                    std::string(200, 'q'), std::string(1000, 'w')})
    {
        const std::string scrambled = Scramble(plain);
        // Length and mask take three bytes, thus six digits; each character adds two.
        EXPECT_EQ(scrambled.size(), 2 * plain.size() + 6);
        EXPECT_EQ(scrambled.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(Unscramble(scrambled), plain);
    }
    // The header counts one more than the text: 200 + 1 = 201 = 0xc9.
    EXPECT_EQ(Scramble(std::string(200, 'q')).substr(0, 4), "00c9") << "low length byte above 0x7f";
}

TEST(ScrambledPassword, EmptyPlainKeepsTheStoredForm)
{
    CScrambledPassword password;
    password.SetPlain("abc");
    const std::string scrambled = password.GetScrambled();
    password.SetPlain("");
    EXPECT_EQ(password.GetScrambled(), "");
    EXPECT_EQ(password.GetPlain(), "abc") << "the kept scrambled form is unchanged";
    EXPECT_FALSE(scrambled.empty());
}

TEST(ScrambledPassword, DamagedFormsGiveTheEmptyText)
{
    // Among these are forms cut short, a length of 0xff with three bytes behind it, and a length
    // of zero, which is below the 1 of an empty text.
    for (const char* damaged : {"", "00", "0001", "00045a", "00045af8c0", "00ff5af8c0f9", "00005af8"})
        EXPECT_EQ(Unscramble(damaged), "") << damaged;
    EXPECT_EQ(Unscramble("00015a"), "") << "header for the empty text";
}

TEST(ScrambledPassword, ReaderTakesTheMaskFromTheForm)
{
    std::string scrambled;
    {
        // The inner block ends these settings before the form is read, so mask 11 can then come
        // from the form alone.
        CTempSettings settings("PasswordScrambleMask=0x11");
        scrambled = Scramble("abc");
        EXPECT_EQ(scrambled.substr(4, 2), "11");
    }
    CTempSettings settings("");
    EXPECT_EQ(Unscramble(scrambled), "abc");
}

TEST(ScrambledPassword, StartValueSettingChangesTheChain)
{
    CTempSettings settings("PasswordScrambleStart=0");
    // 0^'a'^5a = 3b, 3b^'b'^5a = 03.
    EXPECT_EQ(Scramble("ab"), "00035a3b03");
    EXPECT_EQ(Unscramble("00035a3b03"), "ab");
}

}  // namespace

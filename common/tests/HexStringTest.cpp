/*
 * Checks that hex text decodes to the expected bytes and that formatted bytes decode back to
 * themselves, with Decoded as the one path from text to a byte vector.
 */
#include "HexString.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Decoded(const std::string& text)
{
    CHexString hex;
    hex.SetHexText(text);
    return {hex.GetBytes(), hex.GetBytes() + hex.GetByteCount()};
}

TEST(HexString, DecodesDigitPairs)
{
    struct Case { const char* text; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"", {}},
        {"00ff7A", {0x00, 0xff, 0x7a}},
        {"abc", {0xab}},                // a trailing odd digit is ignored
        {"1g", {0x01}},                 // the valid leading part of the pair
        {"zz0x", {0x00, 0x00}},         // no valid digits
    };
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.text), c.bytes) << c.text;
}

TEST(HexString, FormatsAndDecodesSixteenByteKeys)
{
    std::vector<uint8_t> key(16);
    // The bytes run 3, 20, 37, 54, in hex 03 14 25 36; the last is 15 * 17 + 3 = 258, which the
    // cast wraps to 2.
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 17 + 3);
    CHexString hex;
    hex.FormatBytes(key.data(), key.size());
    EXPECT_EQ(hex.substr(0, 8), "03142536");
    EXPECT_EQ(hex.size(), 32u);
    EXPECT_EQ(Decoded(hex), key);
}

}  // namespace

/*
 * Pins down the Blowfish cipher and the hex helpers that carry its output as text. Raw blocks are
 * compared with published vectors, while whole strings go through EncryptToHex and DecryptFromHex
 * and are compared with fixed stored forms. Those forms depend on the key, the byte order, the
 * terminating zero and the padding together, so a change to one of them makes existing stored
 * values unreadable. The remaining tests cover size rounding, malformed hex and random filling.
 */
#include "BlowFish.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const std::string& hex)
{
    return CEncryption::HexToBytes(hex);
}

// The published vectors write each half big-endian; this cipher reads halves little-endian.
void SwapHalves(std::vector<uint8_t>& block)
{
    // Reverses bytes 0-3 and 4-7 separately, so 01 23 45 67 89 ab cd ef becomes 67 45 23 01 ef cd
    // ab 89. Applying it twice gives the block back.
    std::reverse(block.begin(), block.begin() + 4);
    std::reverse(block.begin() + 4, block.begin() + 8);
}

TEST(BlowFish, PublishedVectorsWithHalvesByteReversed)
{
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    };
    for (const Case& c : cases)
    {
        CBlowFish cipher;
        const std::vector<uint8_t> key = FromHex(c.key);
        ASSERT_EQ(cipher.SetKey(key.data(), key.size()), 0);
        std::vector<uint8_t> block = FromHex(c.plain);
        SwapHalves(block);
        cipher.Encrypt(block.data(), 1);
        // The result is swapped to the published order for the comparison, then swapped back
        // below, because Decrypt needs the block exactly as Encrypt left it.
        SwapHalves(block);
        EXPECT_EQ(CEncryption::BytesToHex(block.data(), 8), c.cipher) << c.key;
        SwapHalves(block);
        cipher.Decrypt(block.data(), 1);
        SwapHalves(block);
        EXPECT_EQ(CEncryption::BytesToHex(block.data(), 8), c.plain) << c.key;
    }
}

TEST(BlowFish, EmptyKeyIsRefused)
{
    CBlowFish cipher;
    EXPECT_EQ(cipher.SetKey(nullptr, 0), -1);
}

TEST(BlowFish, BlockCountsRoundUpToWholeBlocks)
{
    CBlowFish cipher;
    // Each triple is bytes, blocks and padded length. For example 9 bytes need a second block and
    // so pad to 16, while 8 bytes fit one block exactly.
    const std::array<std::array<size_t, 3>, 5> cases{{{0, 0, 0}, {1, 1, 8}, {8, 1, 8}, {9, 2, 16}, {16, 2, 16}}};
    for (const auto& [bytes, blocks, padded] : cases)
    {
        EXPECT_EQ(cipher.GetBlockCount(bytes), blocks) << bytes;
        EXPECT_EQ(cipher.GetPaddedLength(bytes), padded) << bytes;
    }
}

TEST(BlowFish, DefaultKeyGivesTheStoredForms)
{
    CTempSettings settings("");
    struct Case { const char* text; const char* hex; };
    const Case cases[] = {
        {"", "c460e647f025ebf8"},
        {"secret", "b4af081fee532fa5"},
        // Eight characters: the second block is the terminating zero and seven padding zeros.
        {"password", "db223584aa9a214d69e4679bb10a9e5b"},
        {"Halvorix vCenter 2009!", "2604f2b9d2a46ac1acc741c0274ab29a057249bee1fc8f7b"},
    };
    // The settings object must be in place before this call, since the key is chosen while the
    // cipher is built.
    auto cipher = ConstructDefaultKeyBlowFish();
    for (const Case& c : cases)
    {
        EXPECT_EQ(cipher->EncryptToHex(c.text), c.hex);
        EXPECT_EQ(cipher->DecryptFromHex(c.hex), c.text);
    }
    // Seven characters and the terminating zero fill exactly one block of 8 bytes, which is 16 hex
    // digits.
    EXPECT_EQ(cipher->EncryptToHex("1234567").size(), 16u);
}

TEST(BlowFish, KeySettingReplacesTheDefaultKey)
{
    {
        // The inner scope ends these settings before the next ones are set up, so the two never
        // overlap.
        CTempSettings settings("BlowfishKey=another key");
        auto cipher = ConstructDefaultKeyBlowFish();
        EXPECT_NE(cipher->EncryptToHex("secret"), "b4af081fee532fa5");
        EXPECT_EQ(cipher->DecryptFromHex(cipher->EncryptToHex("secret")), "secret");
    }
    CTempSettings empty("BlowfishKey=");
    // A key setting without a value gives the same hex as the default key, so values stored under
    // the default stay readable.
    EXPECT_EQ(ConstructDefaultKeyBlowFish()->EncryptToHex("secret"), "b4af081fee532fa5");
}

TEST(BlowFish, HexRoundTripsAndMalformedInput)
{
    CBlowFish cipher;
    const char key[] = "link key";
    cipher.SetKey(reinterpret_cast<const uint8_t*>(key), std::strlen(key));
    for (const std::string& text : std::vector<std::string>{"a", "1234567", "12345678", "\x80\xff high bytes \x7f", std::string(200, 'z')})
    {
        const std::string hex = cipher.EncryptToHex(text);
        // The added 1 is the terminating zero. "1234567" makes 8 bytes and 16 digits, but
        // "12345678" makes 9 bytes, padded to 16, and so 32 digits.
        EXPECT_EQ(hex.size(), cipher.GetPaddedLength(text.size() + 1) * 2);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(cipher.DecryptFromHex(hex), text);
        std::string upper = hex;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(cipher.DecryptFromHex(upper), text);
    }
    // The text ends at its first zero byte: nothing after it is encrypted.
    EXPECT_EQ(cipher.EncryptToHex(std::string_view("ab\0cdefghij", 11)), cipher.EncryptToHex("ab"));
    const std::string hex = cipher.EncryptToHex("abcdefghij");
    // Ten characters and the zero pad to 16 bytes, or 32 digits. Dropping one leaves 31, and the
    // first 20 digits make only 10 bytes. Both are answered with an empty string, so a caller
    // cannot tell malformed input from an encrypted empty text.
    EXPECT_EQ(cipher.DecryptFromHex(hex.substr(1)), "") << "odd length";
    EXPECT_EQ(cipher.DecryptFromHex(hex.substr(0, 20)), "") << "not whole blocks";
    EXPECT_EQ(cipher.DecryptFromHex(""), "");
}

TEST(Hex, BytesAndDigits)
{
    const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(CEncryption::BytesToHex(bytes, 4), "000fa0ff");
    EXPECT_EQ(CEncryption::HexToBytes("000FA0fF"), std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_TRUE(CEncryption::HexToBytes("abc").empty());
    // A bad digit does not reject the input: "g1" reads as 0 and 1, giving 0x01, and "zz" gives
    // 0x00. Only an odd length returns nothing.
    EXPECT_EQ(CEncryption::HexToBytes("g1zz"), (std::vector<uint8_t>{0x01, 0x00})) << "non-digits read as 0";
}

TEST(Hex, GenerateRandomFillsEveryByte)
{
    // A byte left unwritten keeps its fill in every draw; a written one matches four different
    // fills only by chance (2^-32 a byte).
    constexpr size_t kSize = 4099;
    std::array<bool, kSize> written{};
    for (const uint8_t fill : {0x00, 0xFF, 0x5A, 0xA5})
    {
        // The extra byte at the end keeps the fill value and shows whether the call writes past
        // the count it was given.
        std::vector<uint8_t> buffer(kSize + 1, fill);
        CEncryption::GenerateRandom(buffer.data(), kSize);
        EXPECT_EQ(buffer[kSize], fill) << "nothing past the count is written";
        // The flag is kept over all four draws, because a random byte may equal the fill in one of
        // them.
        for (size_t i = 0; i < kSize; ++i) written[i] = written[i] || buffer[i] != fill;
    }
    const auto unwritten = std::find(written.begin(), written.end(), false);
    EXPECT_EQ(unwritten, written.end()) << "byte " << (unwritten - written.begin()) << " never written";
}

}  // namespace

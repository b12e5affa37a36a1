/*
 * Round-trips random plaintext through PegwitDecryptFile and checks its return code, output buffer
 * and reported size. The fixture's maker supplies one header and the encryptor that matches it,
 * and the tests join that header to whole or damaged bodies, or open the result with another pass
 * phrase. Decrypt writes the joined bytes to a temporary file and hands that file over. A refused
 * file gives code 1, and the size is checked then too.
 */
#include "EcCurve.h"
#include "PassPhrases.h"
#include "PegwitDecrypt.h"
#include "PegwitFileMaker.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace {

using namespace pegwit_test;

struct Result {
    int code;
    Bytes buffer;
    size_t size;
};

// The seek is needed even for position 0, because the write leaves the stream at its end and C
// requires repositioning between writing and reading. The stream is moved into the call and is
// gone afterwards.
Result Decrypt(const Bytes& file, std::span<const uint8_t> phrase, long position = 0)
{
    FilePtr f(std::tmpfile());
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f.get());
    std::fseek(f.get(), position, SEEK_SET);
    Result r{-1, {}, 0};
    r.code = PegwitDecryptFile(std::move(f), r.buffer, r.size, phrase);
    return r;
}

class PegwitTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(PrivateKeyOf(phrase).words[14], 0); }  // the keys used here are ordinary ones
    Bytes Random(size_t n) { return maker.Random(n); }

    // Declaration order matters: maker is built from phrase, and the two references bind to
    // members of maker.
    std::span<const uint8_t> phrase = kDefaultModulePassPhrase;
    PegwitFileMaker maker{phrase};
    const Bytes& header = maker.header;
    const std::unique_ptr<Encryptor>& encryptor = maker.encryptor;
};

TEST_F(PegwitTest, DecryptsToThePlaintextForEveryPieceShape)
{
    // The lengths sit on the padding edges: 1 and 15 both grow to 17 bytes, 17 to 19, while 16 and
    // 4096 stay as they are. 4095 becomes a single piece of 4097 bytes, but 4097 becomes a full
    // piece and a 17-byte one.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 8190u, 3 * 4096u}) {
        const Bytes plain = Random(length);
        const Bytes file = header + encryptor->body(plain);
        const Result r = Decrypt(file, phrase);
        EXPECT_EQ(r.code, 0) << length;
        EXPECT_EQ(r.size, file.size()) << length;
        ASSERT_EQ(r.buffer.size(), file.size()) << length;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), r.buffer.begin())) << length;
        // The buffer is as long as the file, so header and padding leave zeros behind the text:
        // length 1 gives 49 bytes, 48 of them zero.
        EXPECT_TRUE(std::all_of(r.buffer.begin() + long(length), r.buffer.end(), [](uint8_t b) { return b == 0; }))
            << length;
    }
}

TEST_F(PegwitTest, ReadsFromTheFilePosition)
{
    const Bytes plain = Random(100);
    const Result r = Decrypt(Random(7) + header + encryptor->body(plain), phrase, 7);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.size, 7 + 32 + 100u);  // an even final piece has no padding
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), r.buffer.begin()));
}

TEST_F(PegwitTest, MalformedBodiesFailAndKeepTheEarlierPieces)
{
    const Bytes first = Random(kPiece);
    // Makes 33 bytes ending in the given tail; the odd length is what marks a piece as padded.
    auto odd = [&](Bytes tail) { return Random(32 - tail.size() + 1) + tail; };
    struct Case { const char* what; Bytes body; int code; size_t kept; } cases[] = {
        {"short final piece", encryptor->piece(first, 0) + Random(5), 1, kPiece},
        {"short only piece", Random(9), 1, 0},
        {"pad byte 17", encryptor->piece(first, 0) + encryptor->piece(odd(Bytes(17, 17)), 1), 1, kPiece},
        {"pad byte 0", encryptor->piece(first, 0) + encryptor->piece(odd({0}), 1), 1, kPiece},
        {"unequal pad", encryptor->piece(first, 0) + encryptor->piece(odd({3, 2, 3}), 1), 1, kPiece},
        {"pad byte 1", encryptor->piece(first, 0) + encryptor->piece(odd({1}), 1), 0, kPiece + 32},
    };
    for (const auto& c : cases) {
        const Result r = Decrypt(header + c.body, phrase);
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.size, 32 + c.body.size()) << c.what;
        // Only the first piece's plaintext is known here, so the comparison stops at kPiece even
        // where 32 more bytes are kept.
        EXPECT_TRUE(std::equal(first.begin(), first.begin() + long(std::min(c.kept, kPiece)), r.buffer.begin()))
            << c.what;
    }
}

TEST_F(PegwitTest, ShortOrForeignInputNeverSucceedsWithoutAKey)
{
    for (size_t length : {0u, 1u, 31u}) {
        const Result r = Decrypt(Random(length), phrase);
        EXPECT_EQ(r.code, 1) << length;
        EXPECT_EQ(r.size, length) << length;
    }
    const Result empty = Decrypt(header, phrase);
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.buffer, Bytes(32, 0));
    // A header whose x has no point on the curve.
    for (;;) {
        Bytes bad = Random(32);
        bad[31] &= 0x7F;
        LargeNumber n = LargeNumber::FromBytes(bad.data(), 32);
        if (EcUnpackPoint(n)) continue;
        EXPECT_EQ(Decrypt(bad + encryptor->body(Random(64)), phrase).code, 1);
        break;
    }
}

TEST_F(PegwitTest, WrongPassPhraseGivesNoPlaintext)
{
    const Bytes plain = Random(5000);
    const Bytes file = header + encryptor->body(plain);
    // The code is not compared: 5000 bytes end in an even piece of 904, which has no padding to
    // check. The size assertion keeps the 64-byte comparison inside the buffer.
    for (std::span<const uint8_t> wrong : {std::span<const uint8_t>(kDefaultFirmwarePassPhrase), std::span<const uint8_t>()}) {
        const Result r = Decrypt(file, wrong);
        ASSERT_EQ(r.buffer.size(), file.size());
        EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + 64, r.buffer.begin()));
    }
}

TEST(PegwitKeys, DefaultPassPhrasesGiveOrdinaryKeys)
{
    // A key with a zero top word would make the multiplication degenerate.
    EXPECT_NE(PrivateKeyOf(kDefaultFirmwarePassPhrase).words[14], 0);
    EXPECT_NE(PrivateKeyOf(kDefaultModulePassPhrase).words[14], 0);
}

}  // namespace

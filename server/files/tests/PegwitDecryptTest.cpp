#include "EcCurve.h"
#include "PassPhrases.h"
#include "PegwitDecrypt.h"

#include <crypto++/square.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPiece = 4096;

// SHA-1 words H0..H4 from OpenSSL's big-endian digest.
std::array<uint32_t, 5> Sha1Words(const uint8_t* data, size_t length)
{
    unsigned char d[20];
    SHA1(data, length, d);
    std::array<uint32_t, 5> h;
    for (int i = 0; i < 5; ++i)
        h[size_t(i)] = uint32_t(d[4 * i]) << 24 | uint32_t(d[4 * i + 1]) << 16 | uint32_t(d[4 * i + 2]) << 8 | d[4 * i + 3];
    return h;
}

// The pass phrase's private key, derived here on its own from the published recipe.
LargeNumber PrivateKeyOf(std::span<const uint8_t> phrase)
{
    const auto h = Sha1Words(phrase.data(), phrase.size());
    uint32_t seed[6] = {0, h[0], h[1], h[2], h[3], h[4]};
    LargeNumber k;
    k.count = 15;
    for (int j = 0; j < 15; ++j) {
        ++seed[0];
        uint8_t bytes[24];
        for (int i = 0; i < 24; ++i) bytes[i] = uint8_t(seed[i / 4] >> (8 * (i % 4)));
        k.words[j] = uint16_t(Sha1Words(bytes, 24)[0]);
    }
    return k;
}

Bytes BytesOf(const LargeNumber& n, size_t length)
{
    Bytes out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = int(i / 2) < n.count ? uint8_t(n.words[i / 2] >> (8 * (i % 2))) : 0;
    return out;
}

// 2x + y bit, the y bit being the low bit of y / x (or whether y is set, for x = 0).
Bytes PackedPoint(const EcPoint& p)
{
    int yBit = !GfIsZero(p.y);
    GfElement inverse;
    if (GfInvert(inverse, p.x)) yBit = GfMultiply(p.y, inverse)[0] & 1;
    Bytes x = BytesOf(GfPack(p.x), 32), packed(32);
    for (size_t i = 0; i < 32; ++i) packed[i] = uint8_t(x[i] << 1 | (i ? x[i - 1] >> 7 : yBit));
    return packed;
}

// The encrypting side, with Crypto++'s Square: CBC with the full block before the short one.
class Encryptor {
public:
    explicit Encryptor(const Bytes& key) : m_square(key.data(), key.size()) {}

    // Encrypts one piece (already padded) as piece number index.
    Bytes piece(Bytes p, uint64_t index) const
    {
        uint8_t counter[16] = {}, m[16];
        for (int i = 0; i < 8; ++i) counter[i] = uint8_t(index >> (8 * i));
        m_square.ProcessBlock(counter, m);
        const size_t blocks = p.size() >= 32 ? (p.size() - 16) / 16 : 0;
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t* block = p.data() + 16 * b;
            for (int i = 0; i < 16; ++i) block[i] ^= m[i];
            m_square.ProcessBlock(block);
            std::memcpy(m, block, 16);
        }
        uint8_t* rest = p.data() + 16 * blocks;
        const size_t d = p.size() - 16 * blocks - 16;
        uint8_t y[16];
        for (int i = 0; i < 16; ++i) y[i] = rest[i] ^ m[i];
        m_square.ProcessBlock(y);
        if (d == 0) {
            std::memcpy(rest, y, 16);
            return p;
        }
        uint8_t x[16];
        for (size_t i = 0; i < 16; ++i) x[i] = uint8_t(y[i] ^ (i < d ? rest[16 + i] : 0));
        m_square.ProcessBlock(x);
        std::memcpy(rest, x, 16);
        std::memcpy(rest + 16, y, d);
        return p;
    }

    Bytes body(const Bytes& plain) const
    {
        Bytes out;
        uint64_t index = 0;
        for (size_t at = 0; at < plain.size(); at += kPiece, ++index) {
            Bytes p(plain.begin() + long(at), plain.begin() + long(std::min(plain.size(), at + kPiece)));
            const size_t c = p.size();
            if (c < kPiece && c <= 15) p.insert(p.end(), 17 - c, uint8_t(17 - c));
            else if (c < kPiece && c % 2) p.insert(p.end(), 2, 2);
            const Bytes e = piece(p, index);
            out.insert(out.end(), e.begin(), e.end());
        }
        return out;
    }

private:
    CryptoPP::Square::Encryption m_square;
};

struct Result {
    int code;
    Bytes buffer;
    size_t size;
};

Result Decrypt(const Bytes& file, std::span<const uint8_t> phrase, long position = 0)
{
    FilePtr f(std::tmpfile());
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f.get());
    std::fseek(f.get(), position, SEEK_SET);
    Result r{-1, {}, 0};
    r.code = PegwitDecryptFile(std::move(f), r.buffer, r.size, phrase);
    return r;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PegwitTest : public ::testing::Test {
protected:
    // A file as an encryptor to the pass phrase's public key makes it: a random point R = r*G in
    // the header, and the Square key from the x of r times the public key.
    void SetUp() override
    {
        const LargeNumber k = PrivateKeyOf(phrase);
        ASSERT_NE(k.words[14], 0);  // the keys used here are ordinary ones
        EcPoint g;
        for (;;) {
            GfElement x;
            for (auto& c : x) c = uint16_t(rng() & 0x7FFF);
            if (auto p = EcUnpackPoint(GfPack(x))) {
                g = *p;
                break;
            }
        }
        LargeNumber r;
        r.count = 15;
        for (auto& w : r.words) w = uint16_t(rng());
        r.words[14] |= 1;
        const EcPoint publicKey = EcMultiply(g, k);
        header = PackedPoint(EcMultiply(g, r));
        encryptor = std::make_unique<Encryptor>(BytesOf(GfPack(EcMultiply(publicKey, r).x), 16));
    }
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto& x : b) x = uint8_t(rng());
        return b;
    }
    std::span<const uint8_t> phrase = kDefaultModulePassPhrase;
    std::mt19937 rng{23};
    Bytes header;
    std::unique_ptr<Encryptor> encryptor;
};

TEST_F(PegwitTest, DecryptsToThePlaintextForEveryPieceShape)
{
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 8190u, 3 * 4096u}) {
        const Bytes plain = Random(length);
        const Bytes file = header + encryptor->body(plain);
        const Result r = Decrypt(file, phrase);
        EXPECT_EQ(r.code, 0) << length;
        EXPECT_EQ(r.size, file.size()) << length;
        ASSERT_EQ(r.buffer.size(), file.size()) << length;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), r.buffer.begin())) << length;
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

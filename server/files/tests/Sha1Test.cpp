/*
 * Checks the Sha1 functions against the FIPS test vectors and against OpenSSL, feeding data whole,
 * in random pieces, past the 32-bit carry of the bit count and from a file. Digests are compared
 * either as hex words or as bytes: StoredBytes lays out the five words low byte first, and
 * Reversed brings OpenSSL's big-endian digest into that same layout. A context goes through
 * Sha1Init, then its updates, then Sha1Final.
 */
#include "Sha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The stored form: each chaining word least significant byte first.
std::vector<uint8_t> StoredBytes(const Sha1Digest& digest)
{
    std::vector<uint8_t> bytes(20);
    // The word 0x67452301 comes out as 01 23 45 67.
    for (int i = 0; i < 20; ++i) bytes[size_t(i)] = uint8_t(digest[size_t(i / 4)] >> (8 * (i % 4)));
    return bytes;
}

// A FIPS digest as five words, in hex.
std::string Hex(const Sha1Digest& digest)
{
    char text[41];
    // Each call writes eight digits and a terminator, which the next call overwrites; the last
    // terminator lands in text[40].
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", digest[size_t(i)]);
    return text;
}

std::vector<uint8_t> Reversed(const unsigned char* fips)
{
    std::vector<uint8_t> bytes(20);
    // Swaps bytes within each group of four: output 0 takes input 3, output 4 takes input 7.
    for (int i = 0; i < 20; ++i) bytes[size_t(i)] = fips[(i / 4) * 4 + 3 - i % 4];
    return bytes;
}

// OpenSSL's SHA-1, the independent oracle.
class OpenSslSha1 {
public:
    OpenSslSha1() { EVP_DigestInit_ex(m_ctx.get(), EVP_sha1(), nullptr); }
    void update(const void* data, size_t length) { EVP_DigestUpdate(m_ctx.get(), data, length); }
    std::vector<uint8_t> final()
    {
        unsigned char fips[20];
        EVP_DigestFinal_ex(m_ctx.get(), fips, nullptr);
        return Reversed(fips);
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

TEST(Sha1, FipsVectors)
{
    EXPECT_EQ(Hex(Sha1Of("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // At 56 bytes the 0x80 marker and the 8-byte length no longer fit in the block (56 + 1 + 8 =
    // 65), so padding spills into a second one.
    const std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(Hex(Sha1Of(m448.data(), m448.size())), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(Hex(Sha1Of(million.data(), million.size())), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Hex(Sha1Of("", 0)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, MatchesOpenSslOnRandomDataFedInPieces)
{
    std::mt19937 rng(7);
    // 55 is the longest message whose padding fits in one block and 56 the first that needs
    // another; 119 and 120 repeat that edge one block later.
    for (size_t length : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 70001u}) {
        std::vector<uint8_t> data(length);
        for (auto& b : data) b = uint8_t(rng());
        Sha1Context context;
        Sha1Init(context);
        for (size_t done = 0; done < length;) {
            // The draw can be 0, which also tries empty updates, or as much as 149, which spans
            // more than two blocks.
            const size_t piece = std::min<size_t>(length - done, rng() % 150);
            Sha1Update(context, data.data() + done, piece);
            done += piece;
        }
        Sha1Digest digest;
        Sha1Final(context, digest);
        OpenSslSha1 oracle;
        oracle.update(data.data(), length);
        EXPECT_EQ(StoredBytes(digest), oracle.final()) << length;
    }
}

// Both hashes start as if a long block-aligned message had been hashed already (same chaining
// words, same bit count), so the tail crosses the 2^32-bit carry without hashing 512 MiB.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST(Sha1, CountsLengthsPastFourGigabits)
{
    std::vector<uint8_t> data(300);
    std::mt19937 rng(11);
    for (auto& b : data) b = uint8_t(rng());
    // Every start is a multiple of 512 bits, matching the empty partial block both sides hold
    // after 64 bytes. The first two lie 512 bits below a carry into the high word, and the 300
    // bytes that follow add 2400 bits. The third has a full high word and ends short of 2^64.
    for (uint64_t start : {0xFFFFFE00ull, 0x1FFFFFFE00ull, 0xFFFFFFFFFFFFFE00ull - 4096}) {
        Sha1Context context;
        Sha1Init(context);
        SHA_CTX oracle;
        SHA1_Init(&oracle);
        SHA1_Update(&oracle, data.data(), 64);
        Sha1Update(context, data.data(), 64);
        context.bitCount = start;
        // OpenSSL keeps the count as two 32-bit halves, so the start is split between them.
        oracle.Nl = uint32_t(start);
        oracle.Nh = uint32_t(start >> 32);
        for (size_t piece : {37u, 200u, 63u}) {
            Sha1Update(context, data.data(), piece);
            SHA1_Update(&oracle, data.data(), piece);
        }
        Sha1Digest digest;
        Sha1Final(context, digest);
        unsigned char expected[20];
        SHA1_Final(expected, &oracle);
        EXPECT_EQ(StoredBytes(digest), Reversed(expected)) << start;
    }
}
#pragma GCC diagnostic pop

TEST(Sha1, HashFileHashesFromThePositionAndRewindsToTheStart)
{
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::tmpfile());
    std::vector<uint8_t> data(40000);
    std::mt19937 rng(3);
    for (auto& b : data) b = uint8_t(rng());
    std::fwrite(data.data(), 1, data.size(), file.get());
    std::fseek(file.get(), 20, SEEK_SET);
    Sha1Context context;
    Sha1Init(context);
    Sha1HashFile(context, file.get());
    EXPECT_EQ(std::ftell(file.get()), 0);
    Sha1Digest digest;
    Sha1Final(context, digest);
    // Hashing the same 39980 bytes from memory shows that the 20 skipped bytes stayed out,
    // although the file ends up rewound to 0.
    EXPECT_EQ(digest, Sha1Of(data.data() + 20, data.size() - 20));
}

}  // namespace

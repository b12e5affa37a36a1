#pragma once
// The encrypting side of pass-phrase files, for tests: the pass phrase's key derived on its own
// from the published recipe, Crypto++'s Square in the file's chaining mode, and files made whole
// (a random curve point, then the encrypted pieces).
#include "EcCurve.h"

#include <crypto++/square.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace pegwit_test {

using Bytes = std::vector<uint8_t>;
inline constexpr size_t kPiece = 4096;

// SHA-1 words H0..H4 from OpenSSL's big-endian digest.
inline std::array<uint32_t, 5> Sha1Words(const uint8_t* data, size_t length)
{
    unsigned char d[20];
    SHA1(data, length, d);
    std::array<uint32_t, 5> h;
    for (int i = 0; i < 5; ++i)
        h[size_t(i)] = uint32_t(d[4 * i]) << 24 | uint32_t(d[4 * i + 1]) << 16 | uint32_t(d[4 * i + 2]) << 8 | d[4 * i + 3];
    return h;
}

// The pass phrase's private key, derived here on its own from the published recipe.
inline LargeNumber PrivateKeyOf(std::span<const uint8_t> phrase)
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

inline Bytes BytesOf(const LargeNumber& n, size_t length)
{
    Bytes out(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = int(i / 2) < n.count ? uint8_t(n.words[i / 2] >> (8 * (i % 2))) : 0;
    return out;
}

// 2x + y bit, the y bit being the low bit of y / x (or whether y is set, for x = 0).
inline Bytes PackedPoint(const EcPoint& p)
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

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Makes files that open with one pass phrase, as an encryptor to its public key does: a random
// point R = r*G in the header, and the Square key from the x of r times the public key.
class PegwitFileMaker {
public:
    explicit PegwitFileMaker(std::span<const uint8_t> phrase, uint32_t seed = 23) : rng(seed)
    {
        const LargeNumber k = PrivateKeyOf(phrase);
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

    Bytes File(const Bytes& plain) const { return header + encryptor->body(plain); }
    Bytes Random(size_t n)
    {
        Bytes b(n);
        for (auto& x : b) x = uint8_t(rng());
        return b;
    }

    std::mt19937 rng;
    Bytes header;
    std::unique_ptr<Encryptor> encryptor;
};

}  // namespace pegwit_test

/*
 * Computes SHA-1 over input that arrives in pieces. The context carries the chaining words, the
 * bit count and a partly filled block; how full that block is follows from the bit count. Init
 * must come first, then updates of whatever size, then Final, which pads by way of Update and
 * wipes the context, so another hash needs Init again.
 */
#include "Sha1.h"

#include <cstring>
#include <vector>

namespace {

uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t h[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

void Sha1Init(Sha1Context& context)
{
    const uint32_t initial[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::memcpy(context.h, initial, sizeof initial);
    context.bitCount = 0;
}

void Sha1Update(Sha1Context& context, const void* data, size_t length)
{
    if (length == 0) return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Must be worked out before bitCount grows. After 100 bytes the count is 800, and 800 / 8 % 64
    // = 36 bytes wait in block.
    size_t used = size_t(context.bitCount / 8 % 64);
    context.bitCount += uint64_t(length) * 8;
    if (used) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context.block + used, bytes, take);
        bytes += take;
        length -= take;
        used += take;
        if (used < 64) return;
        Transform(context.h, context.block);
    }
    // Whole blocks are hashed straight from the caller's memory. The stored block is used up by
    // now, so the remainder goes to its start.
    for (; length >= 64; bytes += 64, length -= 64) Transform(context.h, bytes);
    if (length) std::memcpy(context.block, bytes, length);
}

void Sha1Final(Sha1Context& context, Sha1Digest& digest)
{
    // Saved first, because the padding passes through Sha1Update and raises bitCount.
    const uint64_t bits = context.bitCount;
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (56 - 8 * i));
    const uint8_t pad[64] = {0x80};
    const size_t used = size_t(bits / 8 % 64);
    // Pads up to byte 56, so that the 8 length bytes end a block. With used = 3 that takes 53
    // bytes; with used = 60 the length no longer fits, and 60 bytes run on to byte 56 of the next
    // block.
    Sha1Update(context, pad, used < 56 ? 56 - used : 120 - used);
    Sha1Update(context, tail, 8);
    std::memcpy(digest.data(), context.h, sizeof context.h);
    explicit_bzero(&context, sizeof context);
}

void Sha1HashFile(Sha1Context& context, std::FILE* file)
{
    std::vector<uint8_t> buffer(16384);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        Sha1Update(context, buffer.data(), got);
        // A file of exactly 16384 bytes takes a second read that yields 0, which Sha1Update
        // ignores.
        if (got < buffer.size()) break;
    }
    std::fseek(file, 0, SEEK_SET);
}

Sha1Digest Sha1Of(const void* data, size_t length)
{
    Sha1Context context;
    Sha1Init(context);
    Sha1Update(context, data, length);
    Sha1Digest digest;
    Sha1Final(context, digest);
    return digest;
}

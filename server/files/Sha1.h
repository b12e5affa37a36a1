#pragma once
// SHA-1 (FIPS 180-1). A digest is the five chaining words H0..H4; stored in memory or in a file,
// each word lies least significant byte first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

using Sha1Digest = std::array<uint32_t, 5>;

struct Sha1Context {
    uint32_t h[5];
    uint64_t bitCount;  // 64 bits, so inputs past 2^32 bits keep their true length
    uint8_t block[64];
};

void Sha1Init(Sha1Context& context);
void Sha1Update(Sha1Context& context, const void* data, size_t length);
// Pads, writes the chaining words and clears the context.
void Sha1Final(Sha1Context& context, Sha1Digest& digest);
// Hashes from the file's position to its end in reads of 16384 bytes, then seeks to offset 0.
void Sha1HashFile(Sha1Context& context, std::FILE* file);

// Convenience for whole buffers.
Sha1Digest Sha1Of(const void* data, size_t length);

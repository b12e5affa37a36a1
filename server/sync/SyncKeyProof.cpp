/*
 * Draws a 64-bit challenge and enciphers it with Blowfish, so that two ends with the same key
 * reach the same number.
 */
#include "SyncKeyProof.h"

#include "BlowFish.h"

#include <cstring>
#include <random>

uint64_t NewKeyChallenge()
{
    std::random_device random;
    return (uint64_t{random()} << 32) | random();
}

uint64_t SyncKeyProof(const std::string& key, uint64_t challenge)
{
    uint8_t block[8];
    // Shifts fix the byte order on any host: 0x0102 fills the block as 02 01 00...
    for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(challenge >> (8 * i));
    CBlowFish cipher;
    if (cipher.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size()) != 0) return 0;
    cipher.Encrypt(block, 1);
    uint64_t proof = 0;
    for (int i = 0; i < 8; ++i) proof |= uint64_t{block[i]} << (8 * i);
    return proof;
}

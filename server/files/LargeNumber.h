#pragma once
// Unsigned numbers of up to 18 16-bit words, least significant first. A caller may give a number
// a fixed word count with zero words on top (a private key always has 15 words).
#include <cstddef>
#include <cstdint>

struct LargeNumber {
    int count = 0;
    uint16_t words[18] = {};

    // Little-endian bytes, at most 36; leading zero words are dropped.
    static LargeNumber FromBytes(const uint8_t* bytes, size_t length);
    bool bit(int index) const;
    int bitLength() const;
    LargeNumber shiftedRightOne() const;
    void normalise();
};

bool operator==(const LargeNumber& a, const LargeNumber& b);

/*
 * Builds and inspects small unsigned numbers held in a fixed array, where count says how many
 * words are in use.
 */
#include "LargeNumber.h"

#include <iterator>

LargeNumber LargeNumber::FromBytes(const uint8_t* bytes, size_t length)
{
    LargeNumber n;
    for (size_t i = 0; i < length && i < 2 * std::size(n.words); ++i)
        n.words[i / 2] |= uint16_t(bytes[i] << (8 * (i % 2)));
    // An odd length rounds up, so 5 bytes take 3 words; bytes beyond the 36th are ignored.
    n.count = int((length + 1) / 2 < std::size(n.words) ? (length + 1) / 2 : std::size(n.words));
    n.normalise();
    return n;
}

bool LargeNumber::bit(int index) const
{
    // Bits outside the words in use read as 0, so callers need no range check.
    return index >= 0 && index < 16 * count && (words[index / 16] >> (index % 16) & 1);
}

int LargeNumber::bitLength() const
{
    int length = 16 * count;
    for (int i = length - 1; i >= 0 && !bit(i); --i) --length;
    return length;
}

LargeNumber LargeNumber::shiftedRightOne() const
{
    LargeNumber n = *this;
    for (int i = 0; i < count; ++i)
        n.words[i] = uint16_t(words[i] >> 1 | (i + 1 < count ? words[i + 1] << 15 : 0));
    n.normalise();
    return n;
}

void LargeNumber::normalise()
{
    while (count > 0 && words[count - 1] == 0) --count;
}

bool operator==(const LargeNumber& a, const LargeNumber& b)
{
    // Counts must match too: a number with zero words on top differs from the same value without
    // them.
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.words[i] != b.words[i]) return false;
    return true;
}

#pragma once
// Plaintexts of installable files for tests and fuzz seeds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The plaintext of a network-bootable image after its 20-byte version block: magic, vendor words
// holding the vendor text, segment headers (the last flagged), then the segment data from 512.
inline Bytes FirmwarePlain(const std::string& version, const std::string& vendor, const std::vector<uint32_t>& lengths,
                           uint8_t vendorWords = 4, uint8_t extensionWords = 0)
{
    Bytes plain(20, 0);
    std::copy(version.begin(), version.end(), plain.begin());
    Bytes image(512, 0);
    const uint32_t magic = 0x1B031336;
    for (int i = 0; i < 4; ++i) image[size_t(i)] = uint8_t(magic >> (8 * i));
    image[4] = uint8_t(vendorWords << 4);
    std::copy(vendor.begin(), vendor.end(), image.begin() + 16);
    size_t at = 16 + 4 * size_t(vendorWords);
    for (size_t i = 0; i < lengths.size(); ++i) {
        image[at] = uint8_t(extensionWords << 4);
        image[at + 3] = i + 1 == lengths.size() ? 4 : 0;
        for (int b = 0; b < 4; ++b) image[at + 8 + size_t(b)] = uint8_t(lengths[i] >> (8 * b));
        at += 16 + 4 * size_t(extensionWords);
    }
    for (size_t i = 0; i < lengths.size(); ++i) image.insert(image.end(), lengths[i], uint8_t(0xA0 + i));
    plain.insert(plain.end(), image.begin(), image.end());
    return plain;
}

// A module file's plaintext: the big-endian description length, the description, the data.
inline Bytes ModulePlain(const std::string& description, const Bytes& data)
{
    const uint32_t length = uint32_t(description.size());
    Bytes plain{uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    plain.insert(plain.end(), description.begin(), description.end());
    plain.insert(plain.end(), data.begin(), data.end());
    return plain;
}

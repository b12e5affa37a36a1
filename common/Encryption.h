#pragma once
// A block cipher and the hex text forms in which encrypted secrets are stored and sent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CEncryption
{
public:
    virtual ~CEncryption() = default;

    virtual int SetKey(const uint8_t* key, size_t length) = 0;
    virtual void Encrypt(uint8_t* buffer, size_t blockCount) = 0;
    virtual void Decrypt(uint8_t* buffer, size_t blockCount) = 0;
    virtual size_t GetBlockCount(size_t byteCount) const = 0;
    virtual size_t GetPaddedLength(size_t byteCount) const = 0;

    // The text up to its first zero byte and a terminating zero, zero-padded to whole blocks,
    // encrypted, as lower-case hex.
    std::string EncryptToHex(std::string_view text);
    // The text up to the first zero byte; empty for hex of odd length or not of whole blocks.
    std::string DecryptFromHex(std::string_view hex);

    static std::string BytesToHex(const uint8_t* bytes, size_t count);
    // Empty for a text of odd length; characters that are not hex digits read as 0.
    static std::vector<uint8_t> HexToBytes(std::string_view hex);
    // Random bytes from the kernel's generator (session keys are made from them).
    static void GenerateRandom(uint8_t* buffer, size_t count);
};

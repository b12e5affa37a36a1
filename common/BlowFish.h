#pragma once
// Blowfish in electronic code book mode. Each 8-byte block holds its two 32-bit halves
// little-endian, as the stored passwords and the peers' message sockets expect.
#include "Encryption.h"

#include <memory>

class CBlowFish : public CEncryption
{
public:
    // The key bytes are cycled over the P-array; only the first 72 can matter. An empty key is refused (-1).
    int SetKey(const uint8_t* key, size_t length) override;
    void Encrypt(uint8_t* buffer, size_t blockCount) override;
    void Decrypt(uint8_t* buffer, size_t blockCount) override;
    size_t GetBlockCount(size_t byteCount) const override { return (byteCount + 7) / 8; }
    size_t GetPaddedLength(size_t byteCount) const override { return GetBlockCount(byteCount) * 8; }

private:
    uint32_t F(uint32_t x) const;
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    uint32_t m_p[18] = {};
    uint32_t m_s[4][256] = {};
};

// Setting "BlowfishKey": the key of the passwords stored in the configuration database.
inline constexpr const char* kDefaultBlowfishKey = "tpxnru7hbedd2wqm";

// A CBlowFish keyed with the "BlowfishKey" setting (default kDefaultBlowfishKey).
std::unique_ptr<CBlowFish> ConstructDefaultKeyBlowFish();

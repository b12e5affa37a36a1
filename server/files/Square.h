#pragma once
// The Square block cipher (16-byte block, 16-byte key, 8 rounds). The block's 16 bytes are four
// 32-bit rows, each least significant byte first.
#include <cstdint>

class CSquare {
public:
    explicit CSquare(const uint8_t key[16]);
    ~CSquare();
    CSquare(const CSquare&) = delete;
    CSquare& operator=(const CSquare&) = delete;

    void encrypt(const uint8_t in[16], uint8_t out[16]) const;
    void decrypt(const uint8_t in[16], uint8_t out[16]) const;

private:
    uint32_t m_encryptKeys[9][4];
    uint32_t m_decryptKeys[9][4];
};

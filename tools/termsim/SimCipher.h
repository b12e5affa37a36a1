#pragma once
// Blowfish as the terminals use it: ECB on 8-byte blocks whose two 32-bit halves are read and
// written little-endian (OpenSSL's block function does the rounds).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include "SimCodec.h"

namespace termsim {

class CSimCipher
{
public:
    void SetKey(const Bytes& key);
    // Whole blocks only: the length must be a multiple of 8.
    void Encrypt(uint8_t* data, size_t length) const;
    void Decrypt(uint8_t* data, size_t length) const;

private:
    void Run(uint8_t* data, size_t length, bool encrypt) const;

    BF_KEY m_key{};
};

}  // namespace termsim

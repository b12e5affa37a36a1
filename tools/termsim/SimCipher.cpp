/*
 * Runs OpenSSL's Blowfish block function over a buffer in place, one 8-byte block at a time, with
 * no chaining between blocks. Both public directions go through Run, which uses the key schedule
 * SetKey stored, so SetKey has to come first.
 */
#include "SimCipher.h"

namespace termsim {

namespace {

BF_LONG ReadLittleEndian(const uint8_t* at)
{
    return static_cast<BF_LONG>(at[0]) | static_cast<BF_LONG>(at[1]) << 8 | static_cast<BF_LONG>(at[2]) << 16 | static_cast<BF_LONG>(at[3]) << 24;
}

void WriteLittleEndian(uint8_t* at, BF_LONG value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void CSimCipher::SetKey(const Bytes& key)
{
    BF_set_key(&m_key, static_cast<int>(key.size()), key.data());
}

void CSimCipher::Run(uint8_t* data, size_t length, bool encrypt) const
{
    // A tail shorter than 8 bytes stays as it was: with length 20 the blocks at 0 and 8 are done
    // and bytes 16 to 19 are untouched.
    for (size_t at = 0; at + 8 <= length; at += 8)
    {
        BF_LONG halves[2] = {ReadLittleEndian(data + at), ReadLittleEndian(data + at + 4)};
        if (encrypt)
            BF_encrypt(halves, &m_key);
        else
            BF_decrypt(halves, &m_key);
        WriteLittleEndian(data + at, halves[0]);
        WriteLittleEndian(data + at + 4, halves[1]);
    }
}

void CSimCipher::Encrypt(uint8_t* data, size_t length) const
{
    Run(data, length, true);
}

void CSimCipher::Decrypt(uint8_t* data, size_t length) const
{
    Run(data, length, false);
}

}  // namespace termsim

/*
 * Carries zero-terminated text through a block cipher as hex, with the byte, hex and random
 * helpers this needs. The derived class supplies the cipher and the block arithmetic. EncryptToHex
 * pads with zeros, and DecryptFromHex removes them by cutting at the first zero byte.
 */
#include "Encryption.h"

#include "Hex.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

std::string CEncryption::EncryptToHex(std::string_view text)
{
    // The text is zero-terminated: what follows a NUL is not part of it.
    text = text.substr(0, text.find('\0'));
    // The terminator needs a byte too: with 8-byte blocks, 8 characters make 9 bytes, hence two
    // blocks and 32 hex digits.
    const size_t n = text.size() + 1;
    std::vector<uint8_t> buffer(GetPaddedLength(n), 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    Encrypt(buffer.data(), GetBlockCount(n));
    return BytesToHex(buffer.data(), buffer.size());
}

std::string CEncryption::DecryptFromHex(std::string_view hex)
{
    std::vector<uint8_t> bytes = HexToBytes(hex);
    // A partial block cannot be decrypted: refuse it rather than read past the data.
    if (bytes.empty() || GetPaddedLength(bytes.size()) != bytes.size()) return {};
    Decrypt(bytes.data(), GetBlockCount(bytes.size()));
    std::string text(bytes.begin(), bytes.end());
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

std::string CEncryption::BytesToHex(const uint8_t* bytes, size_t count)
{
    return HexEncode(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

std::vector<uint8_t> CEncryption::HexToBytes(std::string_view hex)
{
    if (hex.size() % 2 != 0) return {};
    std::vector<uint8_t> bytes(hex.size() / 2);
    // The first digit is the high half: 4f gives 4 * 16 + 15 = 79.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(HexDigitValue(hex[2 * i]) * 16 + HexDigitValue(hex[2 * i + 1]));
    return bytes;
}

void CEncryption::GenerateRandom(uint8_t* buffer, size_t count)
{
    while (count > 0)
    {
        // The kernel may return fewer bytes than asked or be interrupted by a signal, so the loop
        // runs until the buffer is full.
        const ssize_t got = ::getrandom(buffer, count, 0);
        if (got < 0)
        {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        buffer += got;
        count -= static_cast<size_t>(got);
    }
}

/*
 * Converts between numbers, texts and the byte layouts of the wire, and holds the hex and SHA-256
 * helpers. Frame headers and string lengths go high byte first, raw codes low byte first, so the
 * two families of helpers must not be swapped. The readers take a bare pointer: the caller must
 * have 4 bytes ready for a number and kFrameHeaderSize for a header.
 */
#include "SimCodec.h"

#include <openssl/evp.h>

#include <cstdio>

namespace termsim {

uint32_t ReadBigEndian32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

void AppendBigEndian16(Bytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void AppendBigEndian32(Bytes& out, uint32_t value)
{
    // Shifts of 24, 16, 8 and 0 put the high byte first: 258 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

FrameHeader ParseFrameHeader(const uint8_t* at)
{
    return {static_cast<uint16_t>(at[0] << 8 | at[1]), static_cast<uint16_t>(at[2] << 8 | at[3]), ReadBigEndian32(at + 4)};
}

Bytes EncodeFrame(uint16_t code, uint16_t flags, const Bytes& payload)
{
    Bytes out;
    AppendBigEndian16(out, code);
    AppendBigEndian16(out, flags);
    AppendBigEndian32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes EncodeRawCode(int32_t code)
{
    // Going through uint32_t makes a negative code shift as plain bits: -1 becomes ff ff ff ff,
    // and DecodeRawCode turns that back into -1.
    const auto value = static_cast<uint32_t>(code);
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

int32_t DecodeRawCode(const uint8_t* at)
{
    return static_cast<int32_t>(uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24);
}

Bytes EncodeRawString(std::string_view text)
{
    Bytes out;
    AppendBigEndian32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes ToBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string ToHex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const uint8_t b : bytes)
    {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

bool FromHex(std::string_view hex, Bytes& out)
{
    const auto value = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2) return false;
    // Cleared only after the length check, so an odd length leaves out as it was, while a bad
    // digit leaves the pairs decoded before it.
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
    {
        const int high = value(hex[i]);
        const int low = value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

std::string Sha256Hex(const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    return ToHex(Bytes(digest, digest + size));
}

}  // namespace termsim

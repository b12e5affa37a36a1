#pragma once
// The simulator's own encoding of the 2031 wire items, written from the protocol tables:
// frame header = code, flags, payload length (each big-endian); raw code = 4 bytes little-endian;
// raw string = 4-byte big-endian length, then the text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace termsim {

using Bytes = std::vector<uint8_t>;

constexpr size_t kFrameHeaderSize = 8;
constexpr uint16_t kEnvelopeCode = 52;
constexpr uint16_t kKeyCode = 53;

struct FrameHeader
{
    uint16_t code = 0;
    uint16_t flags = 0;
    uint32_t length = 0;
};

uint32_t ReadBigEndian32(const uint8_t* at);
void AppendBigEndian16(Bytes& out, uint16_t value);
void AppendBigEndian32(Bytes& out, uint32_t value);

FrameHeader ParseFrameHeader(const uint8_t* at);
Bytes EncodeFrame(uint16_t code, uint16_t flags, const Bytes& payload);
Bytes EncodeRawCode(int32_t code);
int32_t DecodeRawCode(const uint8_t* at);
Bytes EncodeRawString(std::string_view text);

Bytes ToBytes(std::string_view text);
std::string ToHex(const Bytes& bytes);
// Pairs of hex digits; false for an odd length or a character that is not a digit.
bool FromHex(std::string_view hex, Bytes& out);
std::string Sha256Hex(const Bytes& bytes);

}  // namespace termsim

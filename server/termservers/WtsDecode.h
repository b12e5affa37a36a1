#pragma once
// Readers of the raw values a terminal server returns for a session's information classes.
#include <cstdint>
#include <span>
#include <string>

// UTF-16LE to UTF-8, cut at the first NUL; an odd last byte is dropped, a lone surrogate becomes U+FFFD.
std::string DecodeWtsText(std::span<const uint8_t> buffer);
// The client address (family, then 20 address bytes): dotted IPv4 for family 2, else empty; a
// buffer shorter than the family plus 6 bytes is empty.
std::string DecodeClientAddress(std::span<const uint8_t> buffer);
// Little-endian numbers; false, leaving the output, when the buffer is too short.
bool DecodeWtsUInt32(std::span<const uint8_t> buffer, uint32_t& value);
bool DecodeWtsUInt16(std::span<const uint8_t> buffer, uint16_t& value);

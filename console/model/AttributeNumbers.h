#pragma once
// Numbers in texts that administrators and terminals write: the leading number, as atoi reads
// it, with anything that does not parse counting as 0 and values beyond the type held at its
// limits.
#include <cstdint>
#include <string>

int64_t LeadingInt64(const std::string& text);
int LeadingInt(const std::string& text);
// A hexadecimal text, with or without "0x".
uint64_t LeadingHex(const std::string& text);

#pragma once
// Hexadecimal text of bytes, as stored secrets, session keys and SQL blob literals write it.
#include <string>
#include <string_view>

// Two lower-case digits per byte.
std::string HexEncode(std::string_view bytes);
// 'a'-'f' (either case) give 10-15, '0'-'9' give 0-9, anything else 0.
int HexDigitValue(char c);

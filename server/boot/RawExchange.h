#pragma once
// The raw exchange below the framed protocol: codes are 4 bytes little-endian, strings a 4-byte
// big-endian length and the text. Every failure throws CSocketError. Items that arrive in pieces
// are read until whole; the socket's SO_RCVTIMEO (none: no limit) bounds each wait.
#include <cstdint>
#include <string>
#include <string_view>

int32_t ReceiveRawCode(int handle);
void SendRawCode(int handle, int32_t code);
void SendRawString(int handle, std::string_view text);
// A length above the limit (the top bit set counts as above any) throws before anything is read
// or allocated for the text.
std::string ReceiveRawString(int handle, uint32_t limit);
// ReceiveRawString without one trailing line feed.
std::string ReceiveRawStringTrimmed(int handle, uint32_t limit);
// Raw code 36, then the text as a raw string: one line of the raw boot dialogue.
void SendRawConfigString(int handle, std::string_view text);

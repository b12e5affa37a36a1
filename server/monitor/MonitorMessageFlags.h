#pragma once
// The flag bits of monitor messages as the handlers test and answer them.
#include <cstdint>

inline constexpr uint16_t kRequest = 1;
inline constexpr uint16_t kResponse = 2;
inline constexpr uint16_t kAccepted = 4;
inline constexpr uint16_t kRejected = 8;
// Per code: a value was not found (answers), keep group nodes (tree requests).
inline constexpr uint16_t kNotFound = 0x20;
inline constexpr uint16_t kMalformed = 0x40;
inline constexpr uint16_t kAcceptedReply = kResponse | kAccepted;
inline constexpr uint16_t kRefusedReply = kResponse | kRejected;
inline constexpr uint16_t kMalformedReply = kResponse | kRejected | kMalformed;

inline bool IsPlainResponse(uint16_t flags)
{
    return (flags & kResponse) != 0 && (flags & kRejected) == 0;
}
inline bool IsRequest(uint16_t flags)
{
    return (flags & kRequest) != 0;
}

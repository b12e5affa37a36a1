#pragma once
// The head of the master's plain answer to a file request, read off the socket before the content
// so that the content goes straight into a staging file.
#include "TerminalMonitorMsg.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The message header, the request's index and the content's length.
constexpr size_t kFileAnswerHeadSize = TerminalMonitorMsg::kHeaderSize + 8;

// The content's length when `head` opens a plain, accepted answer to the file request `index`
// whose two lengths agree and whose message fits `maxPayload` (0 or less: no limit); nothing for
// anything else (an enciphered or refused answer, another message), which is read whole.
std::optional<uint32_t> PlainFileAnswerLength(const uint8_t (&head)[kFileAnswerHeadSize], uint32_t index, int maxPayload);

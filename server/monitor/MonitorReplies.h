#pragma once
// Replies of the monitor handlers whose payload is bare text (no terminator).
#include <cstdint>
#include <string_view>

class BrevaneMsgSocket;

// 1 sent, -1 failed.
int SendTextReply(BrevaneMsgSocket& socket, uint16_t code, uint16_t flags, std::string_view text);

#pragma once
// The body of one 2031 connection's thread: the opening raw exchange, then the one session the
// first code asks for, then the slot released and the socket closed (exactly once).
#include "BootServices.h"
#include "ConnectionSessions.h"

#include <functional>

struct ConnectionEnvironment
{
    CBootServices& services;
    const ConnectionSessions& sessions;
    ThreadDataArray& slots;
    std::function<bool()> stopping;
};

// Raw codes of the opening exchange.
constexpr int32_t kOpeningSyncLink = 256;
constexpr int32_t kOpeningMonitor = 1;
constexpr int32_t kAskForMac = 50;
constexpr int32_t kAskForProtocol = 48;
// The longest MAC or protocol text a peer may send.
constexpr uint32_t kOpeningTextLimit = 99;

void ConnectionThread(const ConnectionEnvironment& environment, const SlotPtr& slot);

#pragma once
// Plays N terminals against a 2031 server on one thread with epoll: each terminal has its own MAC
// and, towards a server on 127.0.0.0/8, its own source address 127.0.0.2-254, and runs its script.
// Every step records when it began and ended, what it received, as it came on the wire, and when
// that reached the terminal's socket, so that a run can tell the simulator's own lateness apart.
#include "SimScript.h"

#include <string>
#include <vector>

namespace termsim {

// The fixed key the terminals share with the server unless told another.
inline constexpr const char* kDefaultFixedKey = "Hv7rQx2LmW9tKc4Z";

struct SimOptions
{
    std::string serverAddress = "127.0.0.1";
    uint16_t port = 2031;
    std::string fixedKey = kDefaultFixedKey;
    // Every write goes out one byte at a time, splitGapUs apart.
    bool splitWrites = false;
    int splitGapUs = 1000;
    // How long an expect step waits before the terminal gives up.
    int receiveTimeoutMs = 5000;
    // Terminal i has MAC macBase + i + 1.
    uint64_t macBase = 0x021a2b000000;
    uint32_t seed = 1;
};

struct SimTerminalSpec
{
    SimScript script;
    std::string mac;  // empty: from macBase
};

struct SimStepResult
{
    std::string name;
    double startMs = 0;
    double endMs = 0;
    // When the first of the received bytes reached the socket (the kernel's time of arrival), on
    // the clock of startMs: startMs - arrivedMs is how long the simulator left them unread. -1
    // when nothing was received.
    double arrivedMs = -1;
    Bytes received;  // as it came on the wire, envelope and all
    int32_t rawCode = 0;
    std::string rawString;
    bool framed = false;
    bool enveloped = false;
    uint16_t code = 0;
    uint16_t flags = 0;
    Bytes payload;  // deciphered when it came in an envelope
    Bytes padding;  // the envelope's bytes after the inner message, deciphered
    std::string error;
};

struct SimTerminalResult
{
    int index = 0;
    std::string mac;
    std::string source;
    bool ok = false;
    bool keyed = false;
    std::string error;
    std::vector<SimStepResult> steps;
};

// Runs every terminal's script at once on the calling thread and returns when all have ended.
std::vector<SimTerminalResult> RunTerminals(const SimOptions& options, const std::vector<SimTerminalSpec>& terminals);

// One JSON line: the terminal, and per step its times, byte count and the SHA-256 of what it received.
std::string FormatResultJson(const SimTerminalResult& result);

std::string FormatMac(uint64_t mac);

}  // namespace termsim

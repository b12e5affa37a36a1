#pragma once
// A monitor terminal that serves the server for a while: it answers the identity requests with
// its texts, answers every other request and the keep-alive (the polls) with an empty reply of its code,
// after a latency of its own per code, sends a message of its own now and then, or keeps silent.
// Text form, one script line:
//   monitor <ms> [silent] [every <ms> <code>] [latency <ms>] [latency <code>=<ms>]... [answer <code>=<text>]... [polls <n>]
//           [until <code>]
// With polls, the terminal ends once it has answered that many of the server's requests and
// keep-alives; with until, once an answer of the server with that code has come; <ms> then only
// bounds the wait for them.
// An answer "hex:<digits>" is those bytes (code-10 reports, camera and overlay status items).
// An older-firmware terminal speaks only raw codes: it answers the server's questions (4, 5, 48,
// 49) with its texts, each poll (2) with its next report (3 module settings, 7 server list; "\n"
// in a text is a line feed) or raw 0, and takes command lines (6):
//   oldmonitor <ms> [answer <code>=<text>]... [report <code>=<text>]... [polls <n>] [commands <n>]
// With polls, it ends once it has answered that many polls; with commands, at the first poll after
// that many command lines; <ms> then only bounds the wait.
#include "SimCodec.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace termsim {

struct SimMonitorProfile
{
    int durationMs = 0;
    // Ends once this many requests are answered; 0: only at durationMs.
    int endAfterPolls = 0;
    // Ends once an answer (flags 2) of this code has come.
    std::optional<uint16_t> endOnAnswer;
    // Answers nothing at all.
    bool silent = false;
    // A message of this code (flags 0) every unsolicitedEveryMs; 0: none.
    int unsolicitedEveryMs = 0;
    uint16_t unsolicitedCode = 1;
    int defaultLatencyMs = 0;
    std::map<uint16_t, int> latencyMs;
    std::map<uint16_t, std::string> answers;
};

struct SimMonitorReply
{
    uint16_t code = 0;
    uint16_t flags = 0;
    Bytes payload;
    int latencyMs = 0;
};

// The reply to one message of the server; none for a message that is no request, or when silent.
std::optional<SimMonitorReply> MonitorReplyTo(const SimMonitorProfile& profile, uint16_t code, uint16_t flags);

// Throws std::invalid_argument naming the line.
SimMonitorProfile ParseMonitorProfile(const std::vector<std::string>& words, const std::string& line);

struct SimOldMonitorProfile
{
    int durationMs = 0;
    // Ends once this many polls are answered; 0: only at durationMs.
    int endAfterPolls = 0;
    // Ends at the first poll after this many command lines; 0: only at durationMs.
    int endAfterCommands = 0;
    std::map<int32_t, std::string> answers;
    std::vector<std::pair<int32_t, std::string>> reports;
};

SimOldMonitorProfile ParseOldMonitorProfile(const std::vector<std::string>& words, const std::string& line);
// The bytes that answer a raw code of the server; reportsSent counts the reports given so far.
Bytes OldMonitorReplyTo(const SimOldMonitorProfile& profile, int32_t code, size_t& reportsSent);

// What a monitor step keeps while it runs.
struct SimMonitorState
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point end;
    int pollsAnswered = 0;
    int commandLines = 0;
    Clock::time_point nextUnsolicited = Clock::time_point::max();
    // Replies waiting for their latency, in the order they fall due.
    std::deque<std::pair<Clock::time_point, Bytes>> pending;
};

}  // namespace termsim

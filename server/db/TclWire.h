#pragma once
// The messages between the server and a script worker process over a socket pair: a 32-bit length
// of the whole, a kind byte, then the fields, each a 32-bit length and its bytes (little-endian).
#include <string>
#include <vector>

struct TclWireMessage
{
    char kind = 0;
    std::vector<std::string> fields;
};

// Kinds: the server asks the worker to evaluate a script and answers its database commands; the
// worker asks for a query or a procedure and ends each evaluation with its answer.
constexpr char kWireEval = 'E';
constexpr char kWireQueryAnswer = 'Q';
constexpr char kWireProcAnswer = 'P';
constexpr char kWireQuery = 'q';
constexpr char kWireProc = 'p';
constexpr char kWireDone = 'd';
// The worker's first message: its interpreter is built and it takes evaluations.
constexpr char kWireReady = 'r';

enum class WireRead { Ok, Closed, TimedOut };

// False when the peer is gone (never raises SIGPIPE).
bool WriteWireMessage(int fd, const TclWireMessage& message);
// Waits up to timeoutMs (negative: without limit) for a whole message; Closed also for a damaged
// one or one longer than the limit below.
WireRead ReadWireMessage(int fd, TclWireMessage& message, int timeoutMs);

constexpr size_t kMaxWireMessageBytes = size_t{1} << 30;

#pragma once
// One slot of the 2031 connection table. Every field is read and written under the mutex of the
// ThreadDataArray that holds the slot, through that array's operations; the slot lives as long as
// anyone holds it (the array, its connection thread, a caller of FindByTerminalId).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct ThreadDataStr
{
    // The MAC text a terminal sends is kept to this many characters.
    static constexpr size_t kMaxMac = 31;

    // The accepted connection, -1 once its thread has taken it back to close it (or for a slot
    // of an outgoing synchronisation link that has not connected yet).
    int socket = -1;
    std::string mac;
    int64_t terminalId = -1;
    // The terminal's Name attribute, or its MAC while it is unknown.
    std::string terminalName;
    // The name of the terminal a boot session on this connection configured, once it has.
    std::optional<std::string> bootedName;
    bool free = false;
    bool refreshRequested = false;
    bool nameChanged = false;
    // LogTermMonitorEvents as it was when the connection was accepted.
    bool logMonitorEvents = false;
    // Until the opening exchange is over: when the listener shuts a silent peer's connection down.
    std::chrono::steady_clock::time_point openingDeadline{};
};

#pragma once
// What a boot session needs of the running server, and its waits (tests shorten them).
#include <functional>
#include <string>

class CConfigurationServer;
class CDataTable;
class ThreadDataArray;

struct BootTimings
{
    // A held terminal is polled this often.
    int holdMs = 5000;
    // Before the password is asked again after a wrong answer.
    int wrongPasswordDelayMs = 2000;
    // How long a terminal may take for what its software answers by itself (key offer, model):
    // "TerminalOpeningTimeout".
    int machineAnswerMs = 30000;
    // The raw dialogue's pause after a code other than the selection's.
    int rawSelectionRetryMs = 1000;
};

struct BootSessionServices
{
    CConfigurationServer* server = nullptr;
    // The connection table that holds the session's slot (its MAC).
    ThreadDataArray* slots = nullptr;
    // The server's host name in upper case, as the status lines show it.
    std::function<std::string()> hostName;
    BootTimings timings;
};

// Wrong password answers a connection may give; the last one ends it.
inline constexpr int kMaxPasswordTries = 5;

struct ConnectionPeer;

// Steps both boot dialogues take. Each throws CSocketError when the session is to end, which the
// session handles like a lost connection.
// A pause that ends the session when the server or the listener stops.
void PauseBootSession(const ConnectionPeer& peer, int milliseconds);
// Counts one wrong password answer; the last allowed one is logged as a warning naming the MAC and
// the peer's address, and ends the session.
void CountWrongPassword(int& wrongAnswers, const std::string& mac, const ConnectionPeer& peer);
// Runs a boot session for the slot's MAC: its result, or -1 when it ended by CSocketError, after
// the MAC's UnknownTerminals rows are deleted (a terminal that gave up no longer waits).
int RunBootSession(const BootSessionServices& services, const ConnectionPeer& peer,
                   const std::function<int(const std::string& mac)>& session);
// Before the configuration goes out: the terminal's own Name row of its properties (its MAC
// without one) is the name the connection announces the boot under, so it need not look the MAC up again.
void KeepBootedName(const BootSessionServices& services, const ConnectionPeer& peer, const CDataTable& properties,
                    const std::string& mac);
// A status line as a terminal shows it: at most 1023 bytes.
std::string StatusLine(std::string text);

#pragma once
// Settings of the 2031 listener, read from the settings file when it starts.
#include <string>

struct TerminalListenerOptions
{
    std::string bindAddress = "0.0.0.0";
    // 0 lets the system choose (tests).
    int port = 2031;
    // How long a peer may take for the opening exchange (code, MAC, protocol text).
    int openingTimeoutMs = 30000;
    // Connections above this many are closed at once.
    int maxConnections = 20000;
};

// "TerminalBindAddress", "TerminalPort", "TerminalOpeningTimeout", "MaxTerminalConnections".
TerminalListenerOptions ReadTerminalListenerOptions();

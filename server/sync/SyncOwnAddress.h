#pragma once
// The address this server's partner links come from, which is how its partners know it.
#include <string>

// Toward the dotted address `peer`: "TerminalBindAddress" when it is one address, else the source
// address the routing chooses. Empty when there is no route.
std::string SyncOwnAddressToward(const std::string& peer);

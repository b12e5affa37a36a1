#pragma once
// The client's list of servers whose certificate it has accepted: one line per server, its address
// and the SHA-256 fingerprint of its certificate. Only the owner may read or write the file.
#include <optional>
#include <string>

// The fingerprint stored for `server`; none when the file or the server is not there.
std::optional<std::string> FindKnownServer(const std::string& file, const std::string& server);

// Stores (or replaces) the server's fingerprint. False, with the reason, when the file cannot be
// written.
bool StoreKnownServer(const std::string& file, const std::string& server, const std::string& fingerprint,
                      std::string& error);

#pragma once
// Fetches the certificate a TLS server presents, without trusting it yet, so the client can
// compare it with the one it pinned or show it to the user on first contact.
#include <optional>
#include <string>

// The certificate as PEM; none, with the reason in `error`, when no TLS connection could be made
// within the time (for the connect, and again for each step of the handshake).
std::optional<std::string> FetchServerCertificate(const std::string& host, int port, int timeoutSeconds,
                                                  std::string& error);

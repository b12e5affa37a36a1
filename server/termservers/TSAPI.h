#pragma once
// The terminal-services functions of one terminal server: the server handle and the enumeration of
// the terminal servers of a domain. No backend speaks to terminal servers yet, so every
// enumeration fails with kErrorCallNotImplemented.
#include <cstdint>
#include <string>
#include <vector>

// One terminal server of a domain.
struct WTS_SERVER_INFORMATION
{
    std::string serverName;
};

// Owns its records; the enumerations append to it.
using WTSServerList = std::vector<WTS_SERVER_INFORMATION>;

// The last error of an operation this build cannot carry out.
constexpr uint32_t kErrorCallNotImplemented = 120;

class CTSAPI
{
public:
    // The local server: no server name, closed.
    CTSAPI() = default;
    virtual ~CTSAPI();
    CTSAPI(const CTSAPI&) = delete;
    CTSAPI& operator=(const CTSAPI&) = delete;

    // The local server's handle; no share is connected for it.
    bool OpenServer();
    bool IsOpen() const { return m_handle != kClosed; }
    void CloseServer();
    // Appends the servers of the domain (empty: no domain given); needs an open handle. False,
    // with the list untouched, when the enumeration fails.
    bool EnumerateServers(const std::string& domain, WTSServerList& servers);
    uint32_t GetLastError() const { return m_lastError; }

private:
    static constexpr intptr_t kClosed = -1;
    static constexpr intptr_t kLocalServer = 0;

    intptr_t m_handle = kClosed;
    uint32_t m_lastError = 0;
};

#pragma once
// Connections to a server's shares ("\\server\ipc$"), as a backend provides them. Results are
// Win32 codes, 0 on success.
#include <cstdint>
#include <optional>
#include <string>

class INetSharePort
{
public:
    virtual ~INetSharePort() = default;

    // No user and no password: the caller's own credentials.
    virtual uint32_t AddConnection(const std::string& remoteName, const std::optional<std::string>& user,
                                   const std::optional<std::string>& password) = 0;
    virtual uint32_t CancelConnection(const std::string& remoteName) = 0;
};

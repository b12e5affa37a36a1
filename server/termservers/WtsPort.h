#pragma once
// The terminal-services functions of a terminal server, as a backend provides them. Each failing
// call reports a Win32 error code; buffers come back as values, handed back through FreeMemory.
#include <cstdint>
#include <string>
#include <vector>

// The functions in their binding order.
enum class WtsFunction
{
    EnumerateSessions,
    FreeMemory,
    QuerySessionInformation,
    LogoffSession,
    DisconnectSession,
    OpenServer,
    CloseServer,
    EnumerateProcesses,
    SendMessage,
    EnumerateServers,
    TerminateProcess,
};
constexpr int kWtsFunctionCount = 11;

// The function's exported name ("WTSOpenServerA").
const char* WtsFunctionName(WtsFunction function);

using WtsHandle = intptr_t;

struct WtsSessionEntry
{
    uint32_t sessionId = 0;
    std::string stationName;
    int32_t state = 0;
};

struct WtsProcessEntry
{
    uint32_t sessionId = 0;
    uint32_t processId = 0;
    std::string processName;
};

// The account a domain's directory is read with.
struct WtsLogin
{
    std::string domain;
    std::string user;
    std::string password;
};

// Win32 codes the callers act on.
enum : uint32_t
{
    kWin32AccessDenied = 5,
    kWin32InvalidHandle = 6,
    kWin32NotSupported = 50,
    kWin32BadNetPath = 53,
    kWin32BadNetName = 67,
    kWin32InvalidPassword = 86,
    kWin32ModuleNotFound = 126,
    kWin32ProcNotFound = 127,
    kWin32NoNetOrBadPath = 1203,
    kWin32SessionCredentialConflict = 1219,
    kWin32LogonFailure = 1326,
    kWin32RpcServerUnavailable = 1722,
};

class IWtsPort
{
public:
    virtual ~IWtsPort() = default;

    // Loading the library: false with the error when it cannot be loaded.
    virtual bool Load(uint32_t& error) = 0;
    virtual bool Provides(WtsFunction function) = 0;

    // 0 on failure.
    virtual WtsHandle OpenServer(const std::string& serverName, uint32_t& error) = 0;
    virtual void CloseServer(WtsHandle server) = 0;
    virtual bool EnumerateSessions(WtsHandle server, std::vector<WtsSessionEntry>& sessions, uint32_t& error) = 0;
    // The raw value of one information class: texts as UTF-16LE, numbers little-endian.
    virtual bool QuerySessionInformation(WtsHandle server, uint32_t sessionId, int infoClass,
                                         std::vector<uint8_t>& buffer, uint32_t& error) = 0;
    virtual void FreeMemory(std::vector<uint8_t>& buffer) = 0;
    virtual bool LogoffSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error) = 0;
    virtual bool DisconnectSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error) = 0;
    virtual bool SendMessage(WtsHandle server, uint32_t sessionId, const std::string& title, uint32_t titleLength,
                             const std::string& message, uint32_t messageLength, uint32_t style, uint32_t timeoutSeconds,
                             uint32_t& response, bool wait, uint32_t& error) = 0;
    virtual bool EnumerateProcesses(WtsHandle server, std::vector<WtsProcessEntry>& processes, uint32_t& error) = 0;
    // An empty domain asks for the caller's own.
    virtual bool EnumerateServers(const std::string& domain, const WtsLogin& login, std::vector<std::string>& servers,
                                  uint32_t& error) = 0;
    virtual bool TerminateProcess(WtsHandle server, uint32_t processId, uint32_t exitCode, uint32_t& error) = 0;
};

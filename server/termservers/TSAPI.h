#pragma once
// The terminal-services functions of one terminal server: log-on to its administrative shares,
// the server handle, session, process and server enumerations and the session commands. The
// functions are bound from the backend in a fixed order; binding stops at the first missing one.
#include <array>
#include <cstdint>
#include <string>

#include "TermServBackend.h"
#include "WTSRecords.h"

class CTSAPI
{
public:
    // The local server.
    explicit CTSAPI(TermServBackend backend);
    CTSAPI(TermServBackend backend, const std::string& server, const std::string& user, const std::string& password);
    CTSAPI(TermServBackend backend, const std::string& server, const std::string& domain, const std::string& user,
           const std::string& password);
    virtual ~CTSAPI();
    CTSAPI(const CTSAPI&) = delete;
    CTSAPI& operator=(const CTSAPI&) = delete;

    bool BindFunctions();
    void SetLogin(const std::string& server, const std::string& user, const std::string& password);
    void SetLogin(const std::string& server, const std::string& domain, const std::string& user,
                  const std::string& password);
    std::string GetDomain() const { return m_domain; }
    std::string GetUserName() const { return m_userName; }
    std::string GetServerName() const { return m_serverName; }
    uint32_t GetLastError() const { return m_lastError; }

    bool OpenServer();
    bool IsOpen() const { return m_handle != kClosed; }
    void CloseServer();
    uint32_t ConnectShares();

    bool EnumerateSessions(WTSSessionList& sessions, bool brief);
    bool EnumerateProcesses(WTSProcessList& processes);
    bool EnumerateServers(const std::string& domain, WTSServerList& servers);
    bool QuerySessionString(uint32_t sessionId, int infoClass, std::string& text);

    bool LogoffSession(uint32_t sessionId, bool wait);
    bool DisconnectSession(uint32_t sessionId, bool wait);
    bool SendMessage(uint32_t sessionId, const std::string& title, const std::string& message, uint32_t style,
                     uint32_t timeoutSeconds, bool wait, uint32_t& response);
    bool TerminateProcess(uint32_t processId, uint32_t exitCode);

private:
    static constexpr WtsHandle kClosed = -1;
    static constexpr WtsHandle kLocalServer = 0;

    bool Bound(WtsFunction function) const { return m_bound[static_cast<int>(function)]; }
    // An open handle and the function bound.
    bool CanCall(WtsFunction function) const { return IsOpen() && Bound(function); }
    bool Query(uint32_t sessionId, int infoClass, std::vector<uint8_t>& value);
    bool QueryText(uint32_t sessionId, int infoClass, std::string& text);
    template <typename Number>
    void QueryNumber(uint32_t sessionId, int infoClass, Number& number);
    std::string ShareUserText() const;

    TermServBackend m_backend;
    std::array<bool, kWtsFunctionCount> m_bound{};
    // The error binding left, which a call of an unbound function reports.
    uint32_t m_bindError = 0;
    WtsHandle m_handle = kClosed;
    std::string m_domain;
    std::string m_serverName;
    std::string m_userName;
    std::string m_password;
    uint32_t m_lastError = 0;
};

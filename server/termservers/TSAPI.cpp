#include "TSAPI.h"

#include "LogonUser.h"
#include "TimeEx.h"
#include "WtsDecode.h"

namespace
{
// Information classes of a session.
enum : int
{
    kInitialProgram = 0,
    kApplicationName = 1,
    kWorkingDirectory = 2,
    kOemId = 3,
    kUserName = 5,
    kDomainName = 7,
    kClientBuildNumber = 9,
    kClientName = 10,
    kClientDirectory = 11,
    kClientProductId = 12,
    kClientHardwareId = 13,
    kClientAddress = 14,
    kClientProtocolType = 16,
};
}  // namespace

CTSAPI::CTSAPI(TermServBackend backend) : m_backend(std::move(backend)) { BindFunctions(); }

CTSAPI::CTSAPI(TermServBackend backend, const std::string& server, const std::string& user,
               const std::string& password)
    : m_backend(std::move(backend))
{
    SetLogin(server, user, password);
    BindFunctions();
}

CTSAPI::CTSAPI(TermServBackend backend, const std::string& server, const std::string& domain,
               const std::string& user, const std::string& password)
    : m_backend(std::move(backend))
{
    SetLogin(server, domain, user, password);
    BindFunctions();
}

CTSAPI::~CTSAPI() { CloseServer(); }

bool CTSAPI::BindFunctions()
{
    m_bound.fill(false);
    if (!m_backend.wts->Load(m_bindError)) return false;
    for (int i = 0; i < kWtsFunctionCount; ++i)
    {
        if (!m_backend.wts->Provides(static_cast<WtsFunction>(i)))
        {
            m_bindError = kWin32ProcNotFound;
            return false;
        }
        m_bound[i] = true;
    }
    m_bindError = 0;
    return true;
}

void CTSAPI::SetLogin(const std::string& server, const std::string& user, const std::string& password)
{
    SetLogin(server, "", user, password);
}

void CTSAPI::SetLogin(const std::string& server, const std::string& domain, const std::string& user,
                      const std::string& password)
{
    m_serverName = server;
    m_password = password;
    // The share log-on needs a domain: the server's own accounts by default.
    LogonUser logon = SplitLogonUser(domain, user, server);
    m_domain = std::move(logon.domain);
    m_userName = std::move(logon.user);
}

std::string CTSAPI::ShareUserText() const
{
    return m_domain.empty() ? m_userName : m_domain + "\\" + m_userName;
}

uint32_t CTSAPI::ConnectShares()
{
    INetSharePort& shares = *m_backend.shares;
    const std::string ipc = "\\\\" + m_serverName + "\\ipc$";
    std::optional<std::string> user;
    std::optional<std::string> password;
    if (!m_userName.empty())
    {
        user = ShareUserText();
        password = m_password;
    }
    uint32_t result = shares.AddConnection(ipc, user, password);
    if (result == 0) return 0;
    if (result == kWin32SessionCredentialConflict)
    {
        result = shares.AddConnection(ipc, std::nullopt, std::nullopt);
        if (result != 0) m_lastError = result;
        return result;
    }
    // 1213 bad name syntax, 1215 bad network name, 1722 no RPC server: the admin share may still answer.
    if (result == 1213 || result == 1215 || result == kWin32RpcServerUnavailable)
        return shares.AddConnection("\\\\" + m_serverName + "\\c$", m_domain + "\\" + m_userName, m_password);
    m_lastError = result;
    return result;
}

bool CTSAPI::OpenServer()
{
    if (!Bound(WtsFunction::OpenServer))
    {
        m_lastError = m_bindError;
        return false;
    }
    if (m_serverName.empty())
    {
        m_handle = kLocalServer;
        return true;
    }
    ConnectShares();
    uint32_t error = 0;
    const WtsHandle handle = m_backend.wts->OpenServer(m_serverName, error);
    m_lastError = error;
    if (handle == 0)
    {
        m_handle = kClosed;
        return false;
    }
    m_handle = handle;
    return true;
}

void CTSAPI::CloseServer()
{
    if (Bound(WtsFunction::CloseServer) && m_handle != kLocalServer && m_handle != kClosed)
        m_backend.wts->CloseServer(m_handle);
    m_handle = kClosed;
    m_backend.shares->CancelConnection("\\\\" + m_serverName + "\\c$");
    m_backend.shares->CancelConnection("\\\\" + m_serverName + "\\ipc$");
}

bool CTSAPI::Query(uint32_t sessionId, int infoClass, std::vector<uint8_t>& value)
{
    uint32_t error = 0;
    if (!m_backend.wts->QuerySessionInformation(m_handle, sessionId, infoClass, value, error))
    {
        m_lastError = error;
        return false;
    }
    m_lastError = 0;
    return true;
}

bool CTSAPI::QueryText(uint32_t sessionId, int infoClass, std::string& text)
{
    std::vector<uint8_t> value;
    if (!Query(sessionId, infoClass, value))
    {
        text.clear();
        return false;
    }
    text = infoClass == kClientAddress ? DecodeClientAddress(value) : DecodeWtsText(value);
    m_backend.wts->FreeMemory(value);
    return true;
}

template <typename Number>
void CTSAPI::QueryNumber(uint32_t sessionId, int infoClass, Number& number)
{
    std::vector<uint8_t> value;
    if (!Query(sessionId, infoClass, value)) return;
    if constexpr (sizeof(Number) == 2)
        DecodeWtsUInt16(value, number);
    else
        DecodeWtsUInt32(value, number);
    m_backend.wts->FreeMemory(value);
}

bool CTSAPI::QuerySessionString(uint32_t sessionId, int infoClass, std::string& text)
{
    return QueryText(sessionId, infoClass, text);
}

bool CTSAPI::EnumerateSessions(WTSSessionList& sessions, bool brief)
{
    if (!CanCall(WtsFunction::EnumerateSessions)) return false;
    std::vector<WtsSessionEntry> entries;
    uint32_t error = 0;
    if (!m_backend.wts->EnumerateSessions(m_handle, entries, error))
    {
        m_lastError = error;
        return false;
    }
    const double now = GetCurrentOleDate();
    for (const WtsSessionEntry& entry : entries)
    {
        auto session = std::make_unique<WTS_SESSION_INFORMATION>();
        session->sessionId = entry.sessionId;
        session->stationName = entry.stationName;
        session->state = entry.state;
        const uint32_t id = entry.sessionId;
        QueryText(id, kUserName, session->userName);
        if (id != 0) QueryText(id, kInitialProgram, session->initialProgram);
        QueryNumber(id, kClientProtocolType, session->clientProtocolType);
        QueryText(id, kClientName, session->clientName);
        QueryText(id, kClientAddress, session->clientAddress);
        QueryText(id, kDomainName, session->domain);
        if (!brief)
        {
            QueryText(id, kOemId, session->oemId);
            QueryText(id, kWorkingDirectory, session->workingDirectory);
            QueryText(id, kApplicationName, session->applicationName);
            QueryText(id, kClientDirectory, session->clientDirectory);
            QueryNumber(id, kClientBuildNumber, session->clientBuildNumber);
            QueryNumber(id, kClientHardwareId, session->clientHardwareId);
            QueryNumber(id, kClientProductId, session->clientProductId);
        }
        session->serverName = m_serverName;
        session->timeStamp = now;
        sessions.push_back(std::move(session));
    }
    m_lastError = 0;
    return true;
}

bool CTSAPI::EnumerateProcesses(WTSProcessList& processes)
{
    if (!CanCall(WtsFunction::EnumerateProcesses)) return false;
    std::vector<WtsProcessEntry> entries;
    uint32_t error = 0;
    const bool ok = m_backend.wts->EnumerateProcesses(m_handle, entries, error);
    m_lastError = error;
    if (!ok) return false;
    for (const WtsProcessEntry& entry : entries)
    {
        auto process = std::make_unique<WTS_PROCESS_INFORMATION>();
        process->sessionId = entry.sessionId;
        process->processId = entry.processId;
        process->processName = entry.processName;
        process->serverName = m_serverName;
        processes.push_back(std::move(process));
    }
    return true;
}

bool CTSAPI::EnumerateServers(const std::string& domain, WTSServerList& servers)
{
    if (!CanCall(WtsFunction::EnumerateServers)) return false;
    std::vector<std::string> names;
    uint32_t error = 0;
    if (!m_backend.wts->EnumerateServers(domain, {m_domain, m_userName, m_password}, names, error))
    {
        m_lastError = error;
        return false;
    }
    for (std::string& name : names)
    {
        auto server = std::make_unique<WTS_SERVER_INFORMATION>();
        server->serverName = std::move(name);
        servers.push_back(std::move(server));
    }
    return true;
}

bool CTSAPI::LogoffSession(uint32_t sessionId, bool wait)
{
    if (!CanCall(WtsFunction::LogoffSession)) return false;
    uint32_t error = 0;
    if (m_backend.wts->LogoffSession(m_handle, sessionId, wait, error)) return true;
    m_lastError = error;
    return false;
}

bool CTSAPI::DisconnectSession(uint32_t sessionId, bool wait)
{
    if (!CanCall(WtsFunction::DisconnectSession)) return false;
    uint32_t error = 0;
    if (m_backend.wts->DisconnectSession(m_handle, sessionId, wait, error)) return true;
    m_lastError = error;
    return false;
}

bool CTSAPI::SendMessage(uint32_t sessionId, const std::string& title, const std::string& message, uint32_t style,
                         uint32_t timeoutSeconds, bool wait, uint32_t& response)
{
    if (!CanCall(WtsFunction::SendMessage)) return false;
    uint32_t error = 0;
    if (m_backend.wts->SendMessage(m_handle, sessionId, title, static_cast<uint32_t>(title.size()), message,
                                   static_cast<uint32_t>(message.size()), style, timeoutSeconds, response, wait, error))
        return true;
    m_lastError = error;
    return false;
}

bool CTSAPI::TerminateProcess(uint32_t processId, uint32_t exitCode)
{
    if (!CanCall(WtsFunction::TerminateProcess)) return false;
    uint32_t error = 0;
    return m_backend.wts->TerminateProcess(m_handle, processId, exitCode, error);
}

/*
 * Answers the terminal services, network share and WMI calls of the three ports from server data
 * held in memory. A test fills in the servers, hands the backend to the code under test and then
 * reads the call log. Most port methods take the one mutex and pass through Enter, which logs the
 * call, may block it and may return an error code, before they answer from the data. Handles are
 * plain numbers that map to a server name or a WMI object. Abort wakes blocked calls from another
 * thread.
 */
#include "SimTermServers.h"

#include <chrono>

namespace
{
std::string Optional(const std::optional<std::string>& text) { return text ? *text : "-"; }

// "\\server\share" split; false when it has another form.
bool SplitRemote(const std::string& remote, std::string& server, std::string& share)
{
    // rfind with position 0 tests just the start of the text. In "\\srv\c$" the next backslash is
    // at 5, so the server is characters 2 to 4, "srv", and the share is the rest from 6, "c$".
    if (remote.rfind("\\\\", 0) != 0) return false;
    const size_t slash = remote.find('\\', 2);
    if (slash == std::string::npos) return false;
    server = remote.substr(2, slash - 2);
    share = remote.substr(slash + 1);
    return true;
}
}  // namespace

// Adding a name twice returns the existing server with its data. The reference stays valid while
// the simulator lives, since no method erases a server. Changes through it bypass the mutex, so
// finish them before other threads make calls.
SimServer& CSimTermServers::AddServer(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    return m_servers[name];
}

SimServer& CSimTermServers::Server(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    return m_servers.at(name);
}

void CSimTermServers::SetDomainServers(const std::string& domain, std::vector<std::string> servers)
{
    std::lock_guard lock(m_mutex);
    m_domainServers[domain] = std::move(servers);
}

// Failures for one call name queue up, and just the front one counts down. Fail(x, 5, 2) followed
// by Fail(x, 7) lets two calls pass, fails the third with 5 and the fourth with 7. The name must
// equal the text the method passes to Enter.
void CSimTermServers::Fail(const std::string& call, uint32_t code, int skip)
{
    std::lock_guard lock(m_mutex);
    m_failures[call].push_back({skip, code});
}

// The entry stays after a call has hung, so later calls of that name hang too; a second Hang
// replaces the time.
void CSimTermServers::Hang(const std::string& call, int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_hangs[call] = milliseconds;
}

void CSimTermServers::Abort()
{
    std::lock_guard lock(m_mutex);
    // Waiting calls compare this count with the value they saw on entry, so an abort ends the
    // waits under way and later calls can hang again.
    ++m_abortCount;
    m_calls.push_back("Abort()");
    m_released.notify_all();
}

std::vector<std::string> CSimTermServers::Calls()
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Matches the start of the logged text, name and arguments together. "Get" therefore also counts
// GetObject and GetMethod, while "Get(" counts property reads alone.
int CSimTermServers::CountCalls(const std::string& prefix)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const std::string& call : m_calls)
        if (call.rfind(prefix, 0) == 0) ++count;
    return count;
}

void CSimTermServers::ClearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

size_t CSimTermServers::OpenWmiHandles()
{
    std::lock_guard lock(m_mutex);
    return m_wmiHandles.size();
}

TermServBackend CSimTermServers::Backend()
{
    // The simulator outlives the backends the tests make from it.
    std::shared_ptr<CSimTermServers> self(std::shared_ptr<CSimTermServers>(), this);
    // The pointer aliases an empty shared_ptr, so it owns nothing, and dropping the last backend
    // does not delete the simulator.
    return {self, self, self, [this] { Abort(); }};
}

// Builds UTF-16LE with a two-byte terminator: "ab" becomes 61 00 62 00 00 00. This widening suits
// ASCII alone.
std::vector<uint8_t> CSimTermServers::Text(const std::string& ascii)
{
    std::vector<uint8_t> bytes;
    for (char c : ascii)
    {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Lowest byte first: Number(0x1234, 2) gives 34 12. Keep bytes at 4 or less, because shifting a
// 32-bit value by 32 is undefined.
std::vector<uint8_t> CSimTermServers::Number(uint32_t value, size_t bytes)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

std::vector<uint8_t> CSimTermServers::Address(uint32_t family, std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> out = Number(family);
    // With the 4 family bytes this gives 24 bytes, the layout of WTS_CLIENT_ADDRESS. Shorter
    // addresses are padded with zeros, longer ones cut.
    bytes.resize(20);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The caller passes in its held lock so that the waits can release it; otherwise Abort could not
// get the mutex to wake them. With a hangCode of 0 an aborted call goes on as if it had succeeded,
// and a failure queued for it stays in the queue.
uint32_t CSimTermServers::Enter(std::unique_lock<std::mutex>& lock, const std::string& call,
                                const std::string& arguments, uint32_t hangCode)
{
    m_calls.push_back(call + "(" + arguments + ")");
    const auto hang = m_hangs.find(call);
    if (hang != m_hangs.end())
    {
        const uint64_t aborts = m_abortCount;
        // The predicate also covers spurious wake-ups. A wait that times out falls through to the
        // queued failures, so one call can hang first and then fail.
        auto aborted = [&] { return m_abortCount != aborts; };
        if (hang->second < 0)
            m_released.wait(lock, aborted);
        else
            m_released.wait_for(lock, std::chrono::milliseconds(hang->second), aborted);
        if (aborted()) return hangCode;
    }
    auto failures = m_failures.find(call);
    if (failures == m_failures.end() || failures->second.empty()) return 0;
    Injection& next = failures->second.front();
    if (next.skip > 0)
    {
        --next.skip;
        return 0;
    }
    const uint32_t code = next.code;
    failures->second.pop_front();
    return code;
}

// Call with the mutex held: it does not lock, and m_mutex is not recursive. Null means an unknown
// or closed handle.
SimServer* CSimTermServers::ServerOf(WtsHandle handle)
{
    const auto name = m_wtsHandles.find(handle);
    if (name == m_wtsHandles.end()) return nullptr;
    const auto server = m_servers.find(name->second);
    return server == m_servers.end() ? nullptr : &server->second;
}

SimSession* CSimTermServers::SessionOf(WtsHandle handle, uint32_t sessionId)
{
    SimServer* server = ServerOf(handle);
    if (!server) return nullptr;
    for (SimSession& session : server->sessions)
        if (session.id == sessionId) return &session;
    return nullptr;
}

// Serves calls whose outcome is just the code: no handle, session or process is looked up and the
// simulated data stays unchanged, so tests check such actions in the log.
bool CSimTermServers::WtsCall(const std::string& call, const std::string& arguments, uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, call, arguments, kWin32RpcServerUnavailable);
    return error == 0;
}

bool CSimTermServers::Load(uint32_t& error)
{
    if (!m_libraryMissing) return true;
    error = kWin32ModuleNotFound;
    return false;
}

bool CSimTermServers::Provides(WtsFunction function) { return !m_unprovided.count(function); }

WtsHandle CSimTermServers::OpenServer(const std::string& serverName, uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, "WTSOpenServerA", serverName, kWin32RpcServerUnavailable);
    if (error != 0) return 0;
    if (!m_servers.count(serverName))
    {
        error = kWin32RpcServerUnavailable;
        return 0;
    }
    m_wtsHandles[m_nextWtsHandle] = serverName;
    // Numbers start at 100 and go up by one, so 0 is free to mean failure and a closed handle does
    // not come to name another server.
    return m_nextWtsHandle++;
}

void CSimTermServers::CloseServer(WtsHandle server)
{
    std::unique_lock lock(m_mutex);
    // The result is dropped: an injected failure is used up, but the handle is closed all the
    // same.
    Enter(lock, "WTSCloseServer", std::to_string(server), 0);
    m_wtsHandles.erase(server);
}

bool CSimTermServers::EnumerateSessions(WtsHandle server, std::vector<WtsSessionEntry>& sessions, uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, "WTSEnumerateSessionsA", std::to_string(server), kWin32RpcServerUnavailable);
    if (error != 0) return false;
    SimServer* simServer = ServerOf(server);
    if (!simServer)
    {
        error = kWin32InvalidHandle;
        return false;
    }
    // Appends to the caller's list, while EnumerateProcesses replaces it.
    for (const SimSession& session : simServer->sessions)
        sessions.push_back({session.id, session.station, session.state});
    return true;
}

bool CSimTermServers::QuerySessionInformation(WtsHandle server, uint32_t sessionId, int infoClass,
                                              std::vector<uint8_t>& buffer, uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, "WTSQuerySessionInformationA", std::to_string(sessionId) + "," + std::to_string(infoClass),
                  kWin32RpcServerUnavailable);
    if (error != 0) return false;
    SimSession* session = SessionOf(server, sessionId);
    if (!session)
    {
        error = kWin32InvalidHandle;
        return false;
    }
    const auto value = session->info.find(infoClass);
    if (value == session->info.end())
    {
        // Unset texts are empty; unset numbers 0.
        buffer = {0, 0, 0, 0};
        return true;
    }
    buffer = value->second;
    return true;
}

// Bypasses Enter, so Fail and Hang do not affect it, but it is logged so that tests can match
// frees with queries.
void CSimTermServers::FreeMemory(std::vector<uint8_t>& buffer)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back("WTSFreeMemory()");
    buffer.clear();
}

bool CSimTermServers::LogoffSession(WtsHandle, uint32_t sessionId, bool wait, uint32_t& error)
{
    return WtsCall("WTSLogoffSession", std::to_string(sessionId) + "," + std::to_string(wait), error);
}

bool CSimTermServers::DisconnectSession(WtsHandle, uint32_t sessionId, bool wait, uint32_t& error)
{
    return WtsCall("WTSDisconnectSession", std::to_string(sessionId) + "," + std::to_string(wait), error);
}

bool CSimTermServers::SendMessage(WtsHandle, uint32_t sessionId, const std::string& title, uint32_t titleLength,
                                  const std::string& message, uint32_t messageLength, uint32_t style,
                                  uint32_t timeoutSeconds, uint32_t& response, bool wait, uint32_t& error)
{
    // Set before the call is tried, so the caller gets 1 even when the call fails.
    response = 1;
    return WtsCall("WTSSendMessageA",
                   std::to_string(sessionId) + "," + title + "," + std::to_string(titleLength) + "," + message + "," +
                       std::to_string(messageLength) + "," + std::to_string(style) + "," +
                       std::to_string(timeoutSeconds) + "," + std::to_string(wait),
                   error);
}

bool CSimTermServers::EnumerateProcesses(WtsHandle server, std::vector<WtsProcessEntry>& processes, uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, "WTSEnumerateProcessesA", std::to_string(server), kWin32RpcServerUnavailable);
    if (error != 0) return false;
    SimServer* simServer = ServerOf(server);
    if (!simServer)
    {
        error = kWin32InvalidHandle;
        return false;
    }
    processes = simServer->processes;
    return true;
}

bool CSimTermServers::EnumerateServers(const std::string& domain, const WtsLogin&, std::vector<std::string>& servers,
                                       uint32_t& error)
{
    std::unique_lock lock(m_mutex);
    error = Enter(lock, "WTSEnumerateServersA", domain, kWin32RpcServerUnavailable);
    if (error != 0) return false;
    const auto list = m_domainServers.find(domain);
    // An unknown domain still succeeds and leaves servers as the caller passed it.
    if (list != m_domainServers.end()) servers = list->second;
    return true;
}

bool CSimTermServers::TerminateProcess(WtsHandle, uint32_t processId, uint32_t exitCode, uint32_t& error)
{
    return WtsCall("WTSTerminateProcess", std::to_string(processId) + "," + std::to_string(exitCode), error);
}

// The order of the checks decides the code when several apply. A user in refusedUsers who gives a
// wrong password gets kWin32InvalidPassword, not kWin32AccessDenied, and a missing share is
// reported before a bad account.
uint32_t CSimTermServers::AddConnection(const std::string& remoteName, const std::optional<std::string>& user,
                                        const std::optional<std::string>& password)
{
    std::unique_lock lock(m_mutex);
    const uint32_t injected = Enter(lock, "WNetAddConnection2A",
                                    remoteName + "," + Optional(user) + "," + Optional(password), kWin32BadNetPath);
    if (injected != 0) return injected;
    std::string serverName;
    std::string share;
    if (!SplitRemote(remoteName, serverName, share)) return 1213;
    const auto server = m_servers.find(serverName);
    if (server == m_servers.end()) return kWin32BadNetPath;
    if (!server->second.shares.count(share)) return kWin32BadNetName;
    const auto existing = m_connections.find(remoteName);
    // Conflicts are found per remote name, not per server. A connection made without a user is
    // stored under an empty name, so a later one with a named user conflicts until
    // CancelConnection removes it.
    if (existing != m_connections.end() && user && existing->second != *user) return kWin32SessionCredentialConflict;
    if (user)
    {
        const auto account = server->second.accounts.find(*user);
        if (account == server->second.accounts.end()) return kWin32LogonFailure;
        if (account->second != password.value_or("")) return kWin32InvalidPassword;
        if (server->second.refusedUsers.count(*user)) return kWin32AccessDenied;
    }
    m_connections[remoteName] = user.value_or("");
    return 0;
}

uint32_t CSimTermServers::CancelConnection(const std::string& remoteName)
{
    std::unique_lock lock(m_mutex);
    const uint32_t injected = Enter(lock, "WNetCancelConnection2A", remoteName, 0);
    if (injected != 0) return injected;
    // 2250: not connected.
    return m_connections.erase(remoteName) ? 0 : 2250;
}

// Call with the mutex held. Numbers start at 1 and are not reused, so 0 can mean no object, as in
// ExecMethod, and a released handle does not lead to a newer object.
WmiHandle CSimTermServers::NewHandle(WmiObject object)
{
    m_wmiHandles[m_nextWmiHandle] = std::move(object);
    return m_nextWmiHandle++;
}

HRESULT CSimTermServers::ConnectServer(const std::string& namespacePath, const std::optional<std::string>& user,
                                       const std::optional<std::string>& password, WmiHandle& services)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected = static_cast<HRESULT>(
        Enter(lock, "ConnectServer", namespacePath + "," + Optional(user) + "," + Optional(password),
              static_cast<uint32_t>(RPC_E_SERVER_UNAVAILABLE)));
    if (injected != 0) return injected;
    std::string serverName;
    const std::string suffix = "\\root\\cimv2";
    if (namespacePath != "root\\cimv2")
    {
        // The size test must come before compare, as it keeps the subtraction from wrapping.
        // "\\srv\root\cimv2" has 16 characters and the suffix 11, so the server is the 3
        // characters from 2, "srv". The bare path skips this and leaves the name empty.
        if (namespacePath.rfind("\\\\", 0) != 0 || namespacePath.size() < 2 + suffix.size() ||
            namespacePath.compare(namespacePath.size() - suffix.size(), suffix.size(), suffix) != 0)
            return WBEM_E_INVALID_PARAMETER;
        serverName = namespacePath.substr(2, namespacePath.size() - 2 - suffix.size());
    }
    const auto server = m_servers.find(serverName);
    if (server == m_servers.end()) return RPC_E_SERVER_UNAVAILABLE;
    if (user)
    {
        const auto account = server->second.accounts.find(*user);
        if (account == server->second.accounts.end() || account->second != password.value_or(""))
            return E_ACCESSDENIED;
    }
    services = NewHandle({serverName, "", {}, 0});
    return S_OK;
}

HRESULT CSimTermServers::QueryProxyBlanket(WmiHandle proxy, WmiBlanket& blanket)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "CoQueryProxyBlanket", std::to_string(proxy), 0));
    if (injected != 0) return injected;
    // The process-wide security: packet-level authentication.
    blanket.authnLevel = 4;
    return S_OK;
}

HRESULT CSimTermServers::SetProxyBlanket(WmiHandle proxy, const WmiBlanket& blanket, const WmiIdentity* identity)
{
    std::unique_lock lock(m_mutex);
    // The first logged value is 1 for a live handle and 0 for an unknown one, which still
    // succeeds. The blanket is not stored, so QueryProxyBlanket reports the same level afterwards.
    return static_cast<HRESULT>(Enter(lock, "CoSetProxyBlanket",
                                      std::to_string(m_wmiHandles.count(proxy)) + "," +
                                          std::to_string(blanket.authnLevel) + "," +
                                          (identity ? identity->domain + "|" + identity->user : std::string("-")),
                                      0));
}

HRESULT CSimTermServers::CreateInstanceEnum(WmiHandle services, const std::string& className, int32_t flags,
                                            WmiHandle& enumerator)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "CreateInstanceEnum",
                                                        className + "," + std::to_string(flags),
                                                        static_cast<uint32_t>(RPC_E_SERVER_UNAVAILABLE)));
    if (injected != 0) return injected;
    const auto session = m_wmiHandles.find(services);
    if (session == m_wmiHandles.end()) return E_POINTER;
    // The class name is not checked: a class without instances gives a valid enumerator whose
    // first Next returns S_FALSE. Instances are read at Next, not copied here.
    enumerator = NewHandle({session->second.server, className, {}, 0});
    return S_OK;
}

HRESULT CSimTermServers::Next(WmiHandle enumerator, int32_t timeoutMs, WmiHandle& object, uint32_t& returned)
{
    std::unique_lock lock(m_mutex);
    returned = 0;
    const auto walk = m_wmiHandles.find(enumerator);
    // Looked up ahead of Enter because the log entry names the class. timeoutMs is logged too, but
    // the time given to Hang sets the wait.
    const std::string className = walk == m_wmiHandles.end() ? "" : walk->second.className;
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "Next", className + "," + std::to_string(timeoutMs),
                                                        static_cast<uint32_t>(RPC_E_SERVER_UNAVAILABLE)));
    if (injected != 0) return injected;
    if (walk == m_wmiHandles.end()) return E_POINTER;
    const std::vector<SimProperties>& instances = m_servers[walk->second.server].classes[className];
    if (walk->second.position >= instances.size()) return S_FALSE;
    WmiObject found{walk->second.server, className, instances[walk->second.position], 0};
    // An instance without its own path gets one from its position: the second Win32_Service gets
    // "Win32_Service=@1". The server's data stays unchanged, as found is a copy.
    if (!found.properties.count("__PATH"))
        found.properties["__PATH"] = className + "=@" + std::to_string(walk->second.position);
    // Advanced after the failure checks, so an injected error loses no instance: the next call
    // returns the one that was due.
    ++walk->second.position;
    object = NewHandle(std::move(found));
    returned = 1;
    return S_OK;
}

HRESULT CSimTermServers::GetObject(WmiHandle services, const std::string& path, WmiHandle& object)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected =
        static_cast<HRESULT>(Enter(lock, "GetObject", path, static_cast<uint32_t>(RPC_E_SERVER_UNAVAILABLE)));
    if (injected != 0) return injected;
    const auto session = m_wmiHandles.find(services);
    if (session == m_wmiHandles.end()) return E_POINTER;
    const std::string serverName = session->second.server;
    const size_t dot = path.find('.');
    const std::string className = path.substr(0, dot);
    auto& classes = m_servers[serverName].classes;
    // A path without a dot stands for the class itself. It succeeds even for a class the server
    // does not hold.
    if (dot == std::string::npos)
    {
        object = NewHandle({serverName, className, {{"__PATH", className}}, 0});
        return S_OK;
    }
    for (const SimProperties& instance : classes[className])
    {
        const auto name = instance.find("Name");
        // std::get would throw for a Name of another type, so such instances are passed over and
        // cannot be found by path.
        if (name == instance.end() || !std::holds_alternative<std::string>(name->second)) continue;
        // Compared as whole text, so case and quoting must match exactly, as in
        // Win32_Service.Name="Spooler".
        if (path == className + ".Name=\"" + std::get<std::string>(name->second) + "\"")
        {
            WmiObject found{serverName, className, instance, 0};
            found.properties["__PATH"] = path;
            object = NewHandle(std::move(found));
            return S_OK;
        }
    }
    return WBEM_E_NOT_FOUND;
}

// Neither the class object nor the method name is checked. inSignature is 0 after a failure; a
// success makes a handle that the caller must release.
HRESULT CSimTermServers::GetMethod(WmiHandle, const std::string& method, WmiHandle& inSignature)
{
    std::unique_lock lock(m_mutex);
    inSignature = 0;
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "GetMethod", method, 0));
    if (injected != 0) return injected;
    inSignature = NewHandle({"", "__PARAMETERS", {}, 0});
    return S_OK;
}

HRESULT CSimTermServers::SpawnInstance(WmiHandle, WmiHandle& instance)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "SpawnInstance", "", 0));
    if (injected != 0) return injected;
    instance = NewHandle({"", "__PARAMETERS", {}, 0});
    return S_OK;
}

// Runs nothing: instances keep their properties and ReturnValue is 0. The log shows whether
// parameters were passed, "in" or "-", but not their contents. To see a call fail, inject a code
// with Fail.
HRESULT CSimTermServers::ExecMethod(WmiHandle, const std::string& objectPath, const std::string& method,
                                    WmiHandle inParameters, WmiHandle& outParameters)
{
    std::unique_lock lock(m_mutex);
    const HRESULT injected =
        static_cast<HRESULT>(Enter(lock, "ExecMethod", objectPath + "," + method + "," + (inParameters ? "in" : "-"),
                                   static_cast<uint32_t>(RPC_E_SERVER_UNAVAILABLE)));
    if (injected != 0) return injected;
    outParameters = NewHandle({"", "__PARAMETERS", {{"ReturnValue", int32_t(0)}}, 0});
    return S_OK;
}

// Reads the copy made with the object, so later changes to the server's instances do not show. A
// missing property leaves value alone.
HRESULT CSimTermServers::Get(WmiHandle object, const std::string& property, WmiValue& value)
{
    std::unique_lock lock(m_mutex);
    const auto found = m_wmiHandles.find(object);
    const std::string className = found == m_wmiHandles.end() ? "" : found->second.className;
    const HRESULT injected = static_cast<HRESULT>(Enter(lock, "Get", className + "." + property, 0));
    if (injected != 0) return injected;
    if (found == m_wmiHandles.end()) return E_POINTER;
    const auto property_ = found->second.properties.find(property);
    if (property_ == found->second.properties.end()) return WBEM_E_NOT_FOUND;
    value = property_->second;
    return S_OK;
}

// Not logged and out of reach of Fail and Hang. Releasing an unknown handle, or the same one
// twice, does nothing.
void CSimTermServers::Release(WmiHandle handle)
{
    std::lock_guard lock(m_mutex);
    m_wmiHandles.erase(handle);
}

#include "HelperBackend.h"

#include <unistd.h>

#include <filesystem>

#include "HelperReply.h"
#include "LogFile.h"
#include "platform/Settings.h"

using nlohmann::json;

namespace
{
constexpr int64_t kDefaultCallTimeoutMs = 30000;

json Optional(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

std::string ExecutableFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}
}  // namespace

CHelperBackend::CHelperBackend(const std::string& helperPath, int timeoutMs)
    : m_helperPath(helperPath), m_process(helperPath, timeoutMs)
{
}

bool CHelperBackend::Call(const json& request, json& reply)
{
    std::string answer;
    // Texts that are not UTF-8 travel with replacement characters rather than failing the call.
    const std::string frame = request.dump(-1, ' ', false, json::error_handler_t::replace);
    if (m_process.Call(frame, answer) != CHelperProcess::Result::Ok) return false;
    if (ParseHelperReply(answer, reply)) return true;
    m_process.Kill();
    return false;
}

uint64_t CHelperBackend::AddHandle(const json& reply)
{
    const auto handle = reply.find("handle");
    if (handle == reply.end() || !handle->is_number_integer() || handle->get<int64_t>() == 0) return 0;
    std::lock_guard lock(m_mutex);
    m_handles[m_nextHandle] = {m_process.Generation(), handle->get<int64_t>()};
    return m_nextHandle++;
}

bool CHelperBackend::RemoteOf(uint64_t handle, int64_t& remote)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_handles.find(handle);
    if (found == m_handles.end() || found->second.generation != m_process.Generation() || m_process.Pid() <= 0)
        return false;
    remote = found->second.handle;
    return true;
}

bool CHelperBackend::Load(uint32_t& error)
{
    json reply;
    if (!Call({{"op", "load"}}, reply) || !reply.value("ok", false))
    {
        GetLogFile().LogAlways("Terminal-server helper %s could not be started\n", m_helperPath.c_str());
        error = kWin32ModuleNotFound;
        return false;
    }
    std::lock_guard lock(m_mutex);
    const auto provided = reply.find("provided");
    if (provided != reply.end() && provided->is_array())
        for (const json& name : *provided)
            if (name.is_string()) m_provided.insert(name.get<std::string>());
    return true;
}

bool CHelperBackend::Provides(WtsFunction function)
{
    std::lock_guard lock(m_mutex);
    return m_provided.count(WtsFunctionName(function)) != 0;
}

bool CHelperBackend::WtsCall(json request, WtsHandle server, uint32_t& error, json& reply)
{
    int64_t remote = 0;
    if (!RemoteOf(static_cast<uint64_t>(server), remote))
    {
        error = kWin32InvalidHandle;
        return false;
    }
    request["handle"] = remote;
    if (!Call(request, reply))
    {
        error = kWin32RpcServerUnavailable;
        return false;
    }
    if (reply.value("ok", false)) return true;
    error = ReplyUInt32(reply.value("error", json(kWin32RpcServerUnavailable)));
    return false;
}

WtsHandle CHelperBackend::OpenServer(const std::string& serverName, uint32_t& error)
{
    json reply;
    if (!Call({{"op", "wts.open"}, {"server", serverName}}, reply))
    {
        error = kWin32RpcServerUnavailable;
        return 0;
    }
    error = ReplyUInt32(reply.value("error", json(0)));
    if (!reply.value("ok", false)) return 0;
    const uint64_t handle = AddHandle(reply);
    if (handle == 0) error = kWin32RpcServerUnavailable;
    return static_cast<WtsHandle>(handle);
}

void CHelperBackend::CloseServer(WtsHandle server)
{
    json reply;
    uint32_t error = 0;
    WtsCall({{"op", "wts.close"}}, server, error, reply);
    std::lock_guard lock(m_mutex);
    m_handles.erase(static_cast<uint64_t>(server));
}

bool CHelperBackend::EnumerateSessions(WtsHandle server, std::vector<WtsSessionEntry>& sessions, uint32_t& error)
{
    json reply;
    if (!WtsCall({{"op", "wts.sessions"}}, server, error, reply)) return false;
    if (DecodeHelperSessions(reply, sessions)) return true;
    m_process.Kill();
    error = kWin32RpcServerUnavailable;
    return false;
}

bool CHelperBackend::QuerySessionInformation(WtsHandle server, uint32_t sessionId, int infoClass,
                                             std::vector<uint8_t>& buffer, uint32_t& error)
{
    json reply;
    if (!WtsCall({{"op", "wts.query"}, {"session", sessionId}, {"class", infoClass}}, server, error, reply))
        return false;
    const json value = reply.value("value", json());
    if (value.is_string() && DecodeHexBytes(value.get_ref<const std::string&>(), buffer)) return true;
    m_process.Kill();
    error = kWin32RpcServerUnavailable;
    return false;
}

bool CHelperBackend::LogoffSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error)
{
    json reply;
    return WtsCall({{"op", "wts.logoff"}, {"session", sessionId}, {"wait", wait}}, server, error, reply);
}

bool CHelperBackend::DisconnectSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error)
{
    json reply;
    return WtsCall({{"op", "wts.disconnect"}, {"session", sessionId}, {"wait", wait}}, server, error, reply);
}

bool CHelperBackend::SendMessage(WtsHandle server, uint32_t sessionId, const std::string& title, uint32_t,
                                 const std::string& message, uint32_t, uint32_t style, uint32_t timeoutSeconds,
                                 uint32_t& response, bool wait, uint32_t& error)
{
    json reply;
    const json request = {{"op", "wts.message"}, {"session", sessionId}, {"title", title},
                          {"message", message},  {"style", style},       {"timeout", timeoutSeconds},
                          {"wait", wait}};
    if (!WtsCall(request, server, error, reply)) return false;
    response = ReplyUInt32(reply.value("response", json(0)));
    return true;
}

bool CHelperBackend::EnumerateProcesses(WtsHandle server, std::vector<WtsProcessEntry>& processes, uint32_t& error)
{
    json reply;
    if (!WtsCall({{"op", "wts.processes"}}, server, error, reply)) return false;
    if (DecodeHelperProcesses(reply, processes)) return true;
    m_process.Kill();
    error = kWin32RpcServerUnavailable;
    return false;
}

bool CHelperBackend::EnumerateServers(const std::string& domain, const WtsLogin& login,
                                      std::vector<std::string>& servers, uint32_t& error)
{
    json reply;
    const json request = {{"op", "wts.servers"}, {"domain", domain}, {"user", login.user},
                          {"password", login.password}, {"logon_domain", login.domain}};
    if (!Call(request, reply))
    {
        error = kWin32RpcServerUnavailable;
        return false;
    }
    if (!reply.value("ok", false))
    {
        error = ReplyUInt32(reply.value("error", json(kWin32RpcServerUnavailable)));
        return false;
    }
    if (DecodeHelperServers(reply, servers)) return true;
    m_process.Kill();
    error = kWin32RpcServerUnavailable;
    return false;
}

bool CHelperBackend::TerminateProcess(WtsHandle server, uint32_t processId, uint32_t exitCode, uint32_t& error)
{
    json reply;
    return WtsCall({{"op", "wts.terminate"}, {"pid", processId}, {"exit", exitCode}}, server, error, reply);
}

uint32_t CHelperBackend::AddConnection(const std::string& remoteName, const std::optional<std::string>& user,
                                       const std::optional<std::string>& password)
{
    json reply;
    if (!Call({{"op", "net.add"}, {"remote", remoteName}, {"user", Optional(user)}, {"password", Optional(password)}},
              reply))
        return kWin32RpcServerUnavailable;
    return ReplyUInt32(reply.value("error", json(kWin32RpcServerUnavailable)));
}

uint32_t CHelperBackend::CancelConnection(const std::string& remoteName)
{
    json reply;
    if (!Call({{"op", "net.cancel"}, {"remote", remoteName}}, reply)) return kWin32RpcServerUnavailable;
    return ReplyUInt32(reply.value("error", json(kWin32RpcServerUnavailable)));
}

HRESULT CHelperBackend::WmiCall(json request, json& reply)
{
    if (!Call(request, reply)) return RPC_E_SERVER_UNAVAILABLE;
    return static_cast<HRESULT>(ReplyUInt32(reply.value("hr", json(uint32_t(RPC_E_SERVER_UNAVAILABLE)))));
}

HRESULT CHelperBackend::WmiHandleCall(json request, const char* field, WmiHandle handle, json& reply)
{
    int64_t remote = 0;
    if (!RemoteOf(handle, remote)) return RPC_E_SERVER_UNAVAILABLE;
    request[field] = remote;
    return WmiCall(std::move(request), reply);
}

HRESULT CHelperBackend::WmiNewHandle(const json& reply, HRESULT result, WmiHandle& handle)
{
    handle = 0;
    if (FAILED(result)) return result;
    handle = AddHandle(reply);
    return result;
}

HRESULT CHelperBackend::ConnectServer(const std::string& namespacePath, const std::optional<std::string>& user,
                                      const std::optional<std::string>& password, WmiHandle& services)
{
    json reply;
    const HRESULT result =
        WmiCall({{"op", "wmi.connect"}, {"path", namespacePath}, {"user", Optional(user)}, {"password", Optional(password)}},
                reply);
    return WmiNewHandle(reply, result, services);
}

HRESULT CHelperBackend::QueryProxyBlanket(WmiHandle proxy, WmiBlanket& blanket)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.blanket"}}, "handle", proxy, reply);
    if (FAILED(result)) return result;
    blanket.authnLevel = ReplyUInt32(reply.value("level", json(blanket.authnLevel)));
    blanket.impersonationLevel = ReplyUInt32(reply.value("impersonation", json(blanket.impersonationLevel)));
    return result;
}

HRESULT CHelperBackend::SetProxyBlanket(WmiHandle proxy, const WmiBlanket& blanket, const WmiIdentity* identity)
{
    json request = {{"op", "wmi.secure"}, {"level", blanket.authnLevel}, {"impersonation", blanket.impersonationLevel}};
    if (identity)
        request["identity"] = {{"user", identity->user}, {"domain", identity->domain}, {"password", identity->password}};
    json reply;
    return WmiHandleCall(std::move(request), "handle", proxy, reply);
}

HRESULT CHelperBackend::CreateInstanceEnum(WmiHandle services, const std::string& className, int32_t flags,
                                           WmiHandle& enumerator)
{
    json reply;
    const HRESULT result =
        WmiHandleCall({{"op", "wmi.enum"}, {"class", className}, {"flags", flags}}, "handle", services, reply);
    return WmiNewHandle(reply, result, enumerator);
}

HRESULT CHelperBackend::Next(WmiHandle enumerator, int32_t timeoutMs, WmiHandle& object, uint32_t& returned)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.next"}, {"timeout", timeoutMs}}, "handle", enumerator, reply);
    WmiNewHandle(reply, result, object);
    returned = object != 0 ? 1 : 0;
    return result;
}

HRESULT CHelperBackend::GetObject(WmiHandle services, const std::string& path, WmiHandle& object)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.get"}, {"path", path}}, "handle", services, reply);
    return WmiNewHandle(reply, result, object);
}

HRESULT CHelperBackend::GetMethod(WmiHandle classObject, const std::string& method, WmiHandle& inSignature)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.method"}, {"method", method}}, "handle", classObject, reply);
    return WmiNewHandle(reply, result, inSignature);
}

HRESULT CHelperBackend::SpawnInstance(WmiHandle classObject, WmiHandle& instance)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.spawn"}}, "handle", classObject, reply);
    return WmiNewHandle(reply, result, instance);
}

HRESULT CHelperBackend::ExecMethod(WmiHandle services, const std::string& objectPath, const std::string& method,
                                   WmiHandle inParameters, WmiHandle& outParameters)
{
    json request = {{"op", "wmi.exec"}, {"path", objectPath}, {"method", method}, {"in", 0}};
    int64_t in = 0;
    if (inParameters != 0)
    {
        if (!RemoteOf(inParameters, in)) return RPC_E_SERVER_UNAVAILABLE;
        request["in"] = in;
    }
    json reply;
    const HRESULT result = WmiHandleCall(std::move(request), "handle", services, reply);
    return WmiNewHandle(reply, result, outParameters);
}

HRESULT CHelperBackend::Get(WmiHandle object, const std::string& property, WmiValue& value)
{
    json reply;
    const HRESULT result = WmiHandleCall({{"op", "wmi.prop"}, {"name", property}}, "handle", object, reply);
    if (SUCCEEDED(result)) value = DecodeWmiValue(reply.value("value", json()));
    return result;
}

void CHelperBackend::Release(WmiHandle handle)
{
    int64_t remote = 0;
    if (RemoteOf(handle, remote))
    {
        json reply;
        Call({{"op", "wmi.release"}, {"handle", remote}}, reply);
    }
    std::lock_guard lock(m_mutex);
    m_handles.erase(handle);
}

TermServBackend MakeHelperBackend(const std::string& helperPath, int timeoutMs)
{
    auto backend = std::make_shared<CHelperBackend>(helperPath, timeoutMs);
    return {backend, backend, backend, [backend] { backend->Process().Abort(); }};
}

TermServBackendFactory HelperBackendFactory()
{
    return [] {
        std::string path = GetSettingString("TermServHelper", "");
        if (path.empty()) path = ExecutableFolder() + "/brevane-tshelper";
        const int64_t timeout = GetSettingInt("TermServCallTimeout", kDefaultCallTimeoutMs);
        return MakeHelperBackend(path, static_cast<int>(timeout > 0 ? timeout : kDefaultCallTimeoutMs));
    };
}

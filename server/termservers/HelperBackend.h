#pragma once
// The real backend: the three ports answered by one helper child (brevane-tshelper) over frames.
// A call the helper does not answer in time, answers badly or dies in fails like a server gone
// away (terminal services 1722, WMI 0x800706BA); handles of a helper that was killed are stale
// (terminal services 6).
#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "HelperProcess.h"
#include "TermServBackend.h"

class CHelperBackend : public IWtsPort, public INetSharePort, public IWmiPort
{
public:
    CHelperBackend(const std::string& helperPath, int timeoutMs);

    bool Load(uint32_t& error) override;
    bool Provides(WtsFunction function) override;
    WtsHandle OpenServer(const std::string& serverName, uint32_t& error) override;
    void CloseServer(WtsHandle server) override;
    bool EnumerateSessions(WtsHandle server, std::vector<WtsSessionEntry>& sessions, uint32_t& error) override;
    bool QuerySessionInformation(WtsHandle server, uint32_t sessionId, int infoClass, std::vector<uint8_t>& buffer,
                                 uint32_t& error) override;
    void FreeMemory(std::vector<uint8_t>& buffer) override { buffer.clear(); }
    bool LogoffSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error) override;
    bool DisconnectSession(WtsHandle server, uint32_t sessionId, bool wait, uint32_t& error) override;
    bool SendMessage(WtsHandle server, uint32_t sessionId, const std::string& title, uint32_t titleLength,
                     const std::string& message, uint32_t messageLength, uint32_t style, uint32_t timeoutSeconds,
                     uint32_t& response, bool wait, uint32_t& error) override;
    bool EnumerateProcesses(WtsHandle server, std::vector<WtsProcessEntry>& processes, uint32_t& error) override;
    bool EnumerateServers(const std::string& domain, const WtsLogin& login, std::vector<std::string>& servers,
                          uint32_t& error) override;
    bool TerminateProcess(WtsHandle server, uint32_t processId, uint32_t exitCode, uint32_t& error) override;

    uint32_t AddConnection(const std::string& remoteName, const std::optional<std::string>& user,
                           const std::optional<std::string>& password) override;
    uint32_t CancelConnection(const std::string& remoteName) override;

    HRESULT ConnectServer(const std::string& namespacePath, const std::optional<std::string>& user,
                          const std::optional<std::string>& password, WmiHandle& services) override;
    HRESULT QueryProxyBlanket(WmiHandle proxy, WmiBlanket& blanket) override;
    HRESULT SetProxyBlanket(WmiHandle proxy, const WmiBlanket& blanket, const WmiIdentity* identity) override;
    HRESULT CreateInstanceEnum(WmiHandle services, const std::string& className, int32_t flags,
                               WmiHandle& enumerator) override;
    HRESULT Next(WmiHandle enumerator, int32_t timeoutMs, WmiHandle& object, uint32_t& returned) override;
    HRESULT GetObject(WmiHandle services, const std::string& path, WmiHandle& object) override;
    HRESULT GetMethod(WmiHandle classObject, const std::string& method, WmiHandle& inSignature) override;
    HRESULT SpawnInstance(WmiHandle classObject, WmiHandle& instance) override;
    HRESULT ExecMethod(WmiHandle services, const std::string& objectPath, const std::string& method,
                       WmiHandle inParameters, WmiHandle& outParameters) override;
    HRESULT Get(WmiHandle object, const std::string& property, WmiValue& value) override;
    void Release(WmiHandle handle) override;

    CHelperProcess& Process() { return m_process; }

private:
    // The helper's handle behind one of ours, from the child that made it.
    struct Remote
    {
        uint64_t generation;
        int64_t handle;
    };

    bool Call(const nlohmann::json& request, nlohmann::json& reply);
    uint64_t AddHandle(const nlohmann::json& reply);
    // The helper's handle; false when ours is unknown or from a killed helper.
    bool RemoteOf(uint64_t handle, int64_t& remote);
    bool WtsCall(nlohmann::json request, WtsHandle server, uint32_t& error, nlohmann::json& reply);
    HRESULT WmiCall(nlohmann::json request, nlohmann::json& reply);
    HRESULT WmiHandleCall(nlohmann::json request, const char* field, WmiHandle handle, nlohmann::json& reply);
    HRESULT WmiNewHandle(const nlohmann::json& reply, HRESULT result, WmiHandle& handle);

    const std::string m_helperPath;
    CHelperProcess m_process;
    std::mutex m_mutex;
    std::set<std::string> m_provided;
    std::map<uint64_t, Remote> m_handles;
    uint64_t m_nextHandle = 1;
};

// A backend on a new helper child, with its abort; the helper path and the call time-out as given.
TermServBackend MakeHelperBackend(const std::string& helperPath, int timeoutMs);
// The helper beside the running executable unless the setting "TermServHelper" names one; time-out
// from "TermServCallTimeout" (ms, 30000).
TermServBackendFactory HelperBackendFactory();

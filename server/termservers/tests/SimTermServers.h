#pragma once
// In-process terminal servers behind the three backend ports: accounts, shares, sessions,
// processes, WMI class instances (processors with raw counters, OS figures, session counters,
// services). Calls can be made to fail with a given code, functions left unprovided, and calls made
// to hang until a time passes or the backend is aborted. Every call is logged with its arguments.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "TermServBackend.h"

struct SimSession
{
    uint32_t id = 0;
    std::string station;
    int32_t state = 0;
    // Raw values by information class.
    std::map<int, std::vector<uint8_t>> info;
};

using SimProperties = std::map<std::string, WmiValue>;

struct SimServer
{
    // "DOMAIN\\user" or "user" to password.
    std::map<std::string, std::string> accounts;
    std::set<std::string> shares{"ipc$", "c$"};
    // Users the shares refuse (access denied) although their password is right.
    std::set<std::string> refusedUsers;
    std::vector<SimSession> sessions;
    std::vector<WtsProcessEntry> processes;
    // Instances by class name.
    std::map<std::string, std::vector<SimProperties>> classes;
};

class CSimTermServers : public IWtsPort, public INetSharePort, public IWmiPort
{
public:
    SimServer& AddServer(const std::string& name);
    SimServer& Server(const std::string& name);
    void SetDomainServers(const std::string& domain, std::vector<std::string> servers);
    void SetLibraryMissing() { m_libraryMissing = true; }
    void Unprovide(WtsFunction function) { m_unprovided.insert(function); }
    // The call (by its platform name) fails with the code after `skip` successful calls.
    void Fail(const std::string& call, uint32_t code, int skip = 0);
    // The call blocks until the time passes (-1: never), then goes on; Abort makes it fail at once.
    void Hang(const std::string& call, int milliseconds = -1);
    void Abort();
    std::vector<std::string> Calls();
    int CountCalls(const std::string& prefix);
    void ClearCalls();
    TermServBackend Backend();

    static std::vector<uint8_t> Text(const std::string& ascii);
    static std::vector<uint8_t> Number(uint32_t value, size_t bytes = 4);
    static std::vector<uint8_t> Address(uint32_t family, std::vector<uint8_t> bytes);

    bool Load(uint32_t& error) override;
    bool Provides(WtsFunction function) override;
    WtsHandle OpenServer(const std::string& serverName, uint32_t& error) override;
    void CloseServer(WtsHandle server) override;
    bool EnumerateSessions(WtsHandle server, std::vector<WtsSessionEntry>& sessions, uint32_t& error) override;
    bool QuerySessionInformation(WtsHandle server, uint32_t sessionId, int infoClass, std::vector<uint8_t>& buffer,
                                 uint32_t& error) override;
    void FreeMemory(std::vector<uint8_t>& buffer) override;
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

    // WMI handles not yet released.
    size_t OpenWmiHandles();

private:
    struct Injection
    {
        int skip;
        uint32_t code;
    };
    struct WmiObject
    {
        std::string server;
        std::string className;
        SimProperties properties;
        size_t position = 0;
    };

    // Logs the call; a queued failure or a hang makes it fail with the code returned (0: go on).
    uint32_t Enter(std::unique_lock<std::mutex>& lock, const std::string& call, const std::string& arguments,
                   uint32_t hangCode);
    SimServer* ServerOf(WtsHandle handle);
    SimSession* SessionOf(WtsHandle handle, uint32_t sessionId);
    WmiHandle NewHandle(WmiObject object);
    bool WtsCall(const std::string& call, const std::string& arguments, uint32_t& error);

    std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, SimServer> m_servers;
    std::map<std::string, std::vector<std::string>> m_domainServers;
    bool m_libraryMissing = false;
    std::set<WtsFunction> m_unprovided;
    std::map<std::string, std::deque<Injection>> m_failures;
    std::map<std::string, int> m_hangs;
    uint64_t m_abortCount = 0;
    std::vector<std::string> m_calls;
    std::map<WtsHandle, std::string> m_wtsHandles;
    WtsHandle m_nextWtsHandle = 100;
    std::map<std::string, std::string> m_connections;
    std::map<WmiHandle, WmiObject> m_wmiHandles;
    WmiHandle m_nextWmiHandle = 1;
};

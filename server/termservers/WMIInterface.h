#pragma once
// One WMI connection to the namespace root\cimv2 of a server, with optional credentials: instance
// walks and object retrieval for the classes derived from it.
#include <cstdint>
#include <memory>
#include <string>

#include "WmiPort.h"

class WMIClassObject;

class WMIInterface
{
public:
    explicit WMIInterface(std::shared_ptr<IWmiPort> port);
    WMIInterface(std::shared_ptr<IWmiPort> port, const std::string& server, const std::string& domain,
                 const std::string& user, const std::string& password);
    virtual ~WMIInterface();
    WMIInterface(const WMIInterface&) = delete;
    WMIInterface& operator=(const WMIInterface&) = delete;

    virtual HRESULT Open(const std::string& server);
    virtual HRESULT Open(const std::string& server, const std::string& domain, const std::string& user,
                         const std::string& password);
    virtual HRESULT Open(const std::string& server, const std::string& user, const std::string& password);
    virtual HRESULT Connect();

    void SetCredentials(const std::string& server, const std::string& user, const std::string& password);
    void SetCredentials(const std::string& server, const std::string& domain, const std::string& user,
                        const std::string& password);
    bool IsConnected() const { return m_services != 0; }
    std::string GetServerName() const { return m_serverName; }
    std::string GetDomain() const { return m_domain; }
    std::string GetUserName() const { return m_userName; }
    HRESULT GetLastResult() const { return m_lastResult; }

    HRESULT EnumerateClass(const std::string& className, WmiHandle& enumerator, int32_t flags);
    HRESULT GetObjectByPath(const std::string& path, WMIClassObject& object);
    // Keeps the proxy's service and levels, puts the identity in use on it.
    HRESULT SecureServices(WmiHandle proxy, bool alsoUnknown);
    HRESULT SecureProxy(WmiHandle proxy);

    IWmiPort& Port() const { return *m_port; }
    WmiHandle Services() const { return m_services; }

private:
    HRESULT SetBlanket(WmiHandle proxy, const WmiIdentity* identity);
    void ReleaseServices();

    std::shared_ptr<IWmiPort> m_port;
    WmiHandle m_services = 0;
    std::string m_serverName;
    std::string m_userName;
    std::string m_password;
    std::string m_domain;
    std::string m_namespacePath;
    WmiIdentity m_identity;
    const WmiIdentity* m_identityInUse = nullptr;
    HRESULT m_lastResult = S_OK;
};

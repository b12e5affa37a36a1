#include "WMIInterface.h"

#include "LogonUser.h"
#include "WMIClassObject.h"

namespace
{
// The locator's namespace path buffer, terminator included.
constexpr size_t kNamespacePathChars = 256;
}  // namespace

WMIInterface::WMIInterface(std::shared_ptr<IWmiPort> port) : m_port(std::move(port)) {}

WMIInterface::WMIInterface(std::shared_ptr<IWmiPort> port, const std::string& server, const std::string& domain,
                           const std::string& user, const std::string& password)
    : m_port(std::move(port))
{
    SetCredentials(server, domain, user, password);
}

WMIInterface::~WMIInterface() { ReleaseServices(); }

void WMIInterface::ReleaseServices()
{
    if (m_services != 0) m_port->Release(m_services);
    m_services = 0;
}

void WMIInterface::SetCredentials(const std::string& server, const std::string& user, const std::string& password)
{
    SetCredentials(server, "", user, password);
}

void WMIInterface::SetCredentials(const std::string& server, const std::string& domain, const std::string& user,
                                  const std::string& password)
{
    m_serverName = server;
    m_password = password;
    LogonUser logon = SplitLogonUser(domain, user, "");
    m_domain = std::move(logon.domain);
    m_userName = std::move(logon.user);
}

HRESULT WMIInterface::Open(const std::string& server)
{
    m_serverName = server;
    m_userName.clear();
    m_password.clear();
    m_domain.clear();
    return Connect();
}

HRESULT WMIInterface::Open(const std::string& server, const std::string& domain, const std::string& user,
                           const std::string& password)
{
    SetCredentials(server, domain, user, password);
    return Connect();
}

HRESULT WMIInterface::Open(const std::string& server, const std::string& user, const std::string& password)
{
    SetCredentials(server, user, password);
    return Connect();
}

HRESULT WMIInterface::Connect()
{
    ReleaseServices();
    std::optional<std::string> user;
    std::optional<std::string> password;
    if (!m_userName.empty())
    {
        user = m_domain.empty() ? m_userName : m_domain + "\\" + m_userName;
        password = m_password;
    }
    m_namespacePath = m_serverName.empty() ? "root\\cimv2" : "\\\\" + m_serverName + "\\root\\cimv2";
    if (m_namespacePath.size() >= kNamespacePathChars)
    {
        m_namespacePath.clear();
        return m_lastResult = WBEM_E_INVALID_PARAMETER;
    }
    WmiHandle services = 0;
    HRESULT result = m_port->ConnectServer(m_namespacePath, user, password, services);
    if (SUCCEEDED(result))
    {
        m_services = services;
        if (m_userName.empty())
            m_identityInUse = nullptr;
        else
        {
            m_identity = {m_userName, m_domain, m_password};
            m_identityInUse = &m_identity;
        }
        result = SecureServices(m_services, true);
        if (FAILED(result)) ReleaseServices();
    }
    return m_lastResult = result;
}

HRESULT WMIInterface::SetBlanket(WmiHandle proxy, const WmiIdentity* identity)
{
    WmiBlanket blanket;
    m_port->QueryProxyBlanket(proxy, blanket);
    return m_port->SetProxyBlanket(proxy, blanket, identity);
}

// The proxy's own IUnknown has no counterpart in the port: one blanket covers the proxy.
HRESULT WMIInterface::SecureServices(WmiHandle proxy, bool) { return SetBlanket(proxy, m_identityInUse); }

HRESULT WMIInterface::SecureProxy(WmiHandle proxy)
{
    return SetBlanket(proxy, m_userName.empty() ? nullptr : &m_identity);
}

HRESULT WMIInterface::EnumerateClass(const std::string& className, WmiHandle& enumerator, int32_t flags)
{
    enumerator = 0;
    if (m_services == 0) return m_lastResult = E_POINTER;
    m_lastResult = m_port->CreateInstanceEnum(m_services, className, flags, enumerator);
    if (SUCCEEDED(m_lastResult) && enumerator != 0) SecureProxy(enumerator);
    return m_lastResult;
}

HRESULT WMIInterface::GetObjectByPath(const std::string& path, WMIClassObject& object)
{
    if (m_services == 0) return m_lastResult = E_POINTER;
    WmiHandle handle = 0;
    m_lastResult = m_port->GetObject(m_services, path, handle);
    if (SUCCEEDED(m_lastResult)) object.Reset(m_port.get(), handle);
    return m_lastResult;
}

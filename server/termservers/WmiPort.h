#pragma once
// The WMI client of a terminal server's namespace, as a backend provides it: connection, proxy
// identity, instance walks, objects, methods and property values. Handles are the backend's own
// numbers (0 none); every holder releases its handle. Results are HRESULTs.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/HResult.h"

using WmiHandle = uint64_t;

// Value of a property: null, a 32-bit integer, a string, or any other type.
struct WmiNull
{
};
struct WmiOther
{
};
using WmiValue = std::variant<WmiNull, int32_t, std::string, WmiOther>;

struct WmiIdentity
{
    std::string user;
    std::string domain;
    std::string password;
};

// Authentication service, authorisation service, authentication and impersonation levels.
struct WmiBlanket
{
    uint32_t authnService = 10;
    uint32_t authzService = 0;
    uint32_t authnLevel = 0;
    uint32_t impersonationLevel = 3;
};

constexpr HRESULT WBEM_E_INVALID_PARAMETER = int32_t(0x80041008);
constexpr HRESULT WBEM_E_LOCAL_CREDENTIALS = int32_t(0x80041064);
constexpr HRESULT WBEM_E_NOT_FOUND = int32_t(0x80041002);
constexpr HRESULT RPC_E_SERVER_UNAVAILABLE = int32_t(0x800706BA);
constexpr HRESULT WBEM_S_TIMEDOUT = 0x40004;

class IWmiPort
{
public:
    virtual ~IWmiPort() = default;

    // User and password absent together: the caller's own credentials.
    virtual HRESULT ConnectServer(const std::string& namespacePath, const std::optional<std::string>& user,
                                  const std::optional<std::string>& password, WmiHandle& services) = 0;
    virtual HRESULT QueryProxyBlanket(WmiHandle proxy, WmiBlanket& blanket) = 0;
    // No identity: the process's own.
    virtual HRESULT SetProxyBlanket(WmiHandle proxy, const WmiBlanket& blanket, const WmiIdentity* identity) = 0;
    virtual HRESULT CreateInstanceEnum(WmiHandle services, const std::string& className, int32_t flags,
                                       WmiHandle& enumerator) = 0;
    // Up to one object; S_FALSE with none at the end. A time-out of -1 waits without limit.
    virtual HRESULT Next(WmiHandle enumerator, int32_t timeoutMs, WmiHandle& object, uint32_t& returned) = 0;
    virtual HRESULT GetObject(WmiHandle services, const std::string& path, WmiHandle& object) = 0;
    // The method's input signature, 0 when it takes none.
    virtual HRESULT GetMethod(WmiHandle classObject, const std::string& method, WmiHandle& inSignature) = 0;
    virtual HRESULT SpawnInstance(WmiHandle classObject, WmiHandle& instance) = 0;
    virtual HRESULT ExecMethod(WmiHandle services, const std::string& objectPath, const std::string& method,
                               WmiHandle inParameters, WmiHandle& outParameters) = 0;
    virtual HRESULT Get(WmiHandle object, const std::string& property, WmiValue& value) = 0;
    virtual void Release(WmiHandle handle) = 0;
};

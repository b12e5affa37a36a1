#include "UnavailableBackend.h"

namespace
{
bool Unavailable(uint32_t& error)
{
    error = kWin32ModuleNotFound;
    return false;
}
// The class-not-registered result of a missing WMI client.
constexpr HRESULT kClassNotRegistered = int32_t(0x80040154);
}  // namespace

bool CUnavailableBackend::Load(uint32_t& error) { return Unavailable(error); }
WtsHandle CUnavailableBackend::OpenServer(const std::string&, uint32_t& error)
{
    Unavailable(error);
    return 0;
}
bool CUnavailableBackend::EnumerateSessions(WtsHandle, std::vector<WtsSessionEntry>&, uint32_t& error)
{
    return Unavailable(error);
}
bool CUnavailableBackend::QuerySessionInformation(WtsHandle, uint32_t, int, std::vector<uint8_t>&, uint32_t& error)
{
    return Unavailable(error);
}
bool CUnavailableBackend::LogoffSession(WtsHandle, uint32_t, bool, uint32_t& error) { return Unavailable(error); }
bool CUnavailableBackend::DisconnectSession(WtsHandle, uint32_t, bool, uint32_t& error) { return Unavailable(error); }
bool CUnavailableBackend::SendMessage(WtsHandle, uint32_t, const std::string&, uint32_t, const std::string&, uint32_t,
                                      uint32_t, uint32_t, uint32_t&, bool, uint32_t& error)
{
    return Unavailable(error);
}
bool CUnavailableBackend::EnumerateProcesses(WtsHandle, std::vector<WtsProcessEntry>&, uint32_t& error)
{
    return Unavailable(error);
}
bool CUnavailableBackend::EnumerateServers(const std::string&, const WtsLogin&, std::vector<std::string>&,
                                          uint32_t& error)
{
    return Unavailable(error);
}
bool CUnavailableBackend::TerminateProcess(WtsHandle, uint32_t, uint32_t, uint32_t& error) { return Unavailable(error); }

uint32_t CUnavailableBackend::AddConnection(const std::string&, const std::optional<std::string>&,
                                            const std::optional<std::string>&)
{
    return kWin32NoNetOrBadPath;
}
uint32_t CUnavailableBackend::CancelConnection(const std::string&) { return kWin32NoNetOrBadPath; }

HRESULT CUnavailableBackend::ConnectServer(const std::string&, const std::optional<std::string>&,
                                           const std::optional<std::string>&, WmiHandle&)
{
    return kClassNotRegistered;
}
HRESULT CUnavailableBackend::QueryProxyBlanket(WmiHandle, WmiBlanket&) { return kClassNotRegistered; }
HRESULT CUnavailableBackend::SetProxyBlanket(WmiHandle, const WmiBlanket&, const WmiIdentity*)
{
    return kClassNotRegistered;
}
HRESULT CUnavailableBackend::CreateInstanceEnum(WmiHandle, const std::string&, int32_t, WmiHandle&)
{
    return kClassNotRegistered;
}
HRESULT CUnavailableBackend::Next(WmiHandle, int32_t, WmiHandle&, uint32_t&) { return kClassNotRegistered; }
HRESULT CUnavailableBackend::GetObject(WmiHandle, const std::string&, WmiHandle&) { return kClassNotRegistered; }
HRESULT CUnavailableBackend::GetMethod(WmiHandle, const std::string&, WmiHandle&) { return kClassNotRegistered; }
HRESULT CUnavailableBackend::SpawnInstance(WmiHandle, WmiHandle&) { return kClassNotRegistered; }
HRESULT CUnavailableBackend::ExecMethod(WmiHandle, const std::string&, const std::string&, WmiHandle, WmiHandle&)
{
    return kClassNotRegistered;
}
HRESULT CUnavailableBackend::Get(WmiHandle, const std::string&, WmiValue&) { return kClassNotRegistered; }

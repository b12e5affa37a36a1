#pragma once
// The ports of a terminal-server backend that cannot run: nothing is provided.
#include "NetSharePort.h"
#include "WmiPort.h"
#include "WtsPort.h"

class CUnavailableBackend : public IWtsPort, public INetSharePort, public IWmiPort
{
public:
    bool Load(uint32_t& error) override;
    bool Provides(WtsFunction) override { return false; }
    WtsHandle OpenServer(const std::string&, uint32_t& error) override;
    void CloseServer(WtsHandle) override {}
    bool EnumerateSessions(WtsHandle, std::vector<WtsSessionEntry>&, uint32_t& error) override;
    bool QuerySessionInformation(WtsHandle, uint32_t, int, std::vector<uint8_t>&, uint32_t& error) override;
    void FreeMemory(std::vector<uint8_t>& buffer) override { buffer.clear(); }
    bool LogoffSession(WtsHandle, uint32_t, bool, uint32_t& error) override;
    bool DisconnectSession(WtsHandle, uint32_t, bool, uint32_t& error) override;
    bool SendMessage(WtsHandle, uint32_t, const std::string&, uint32_t, const std::string&, uint32_t, uint32_t,
                     uint32_t, uint32_t&, bool, uint32_t& error) override;
    bool EnumerateProcesses(WtsHandle, std::vector<WtsProcessEntry>&, uint32_t& error) override;
    bool EnumerateServers(const std::string&, const WtsLogin&, std::vector<std::string>&, uint32_t& error) override;
    bool TerminateProcess(WtsHandle, uint32_t, uint32_t, uint32_t& error) override;

    uint32_t AddConnection(const std::string&, const std::optional<std::string>&,
                           const std::optional<std::string>&) override;
    uint32_t CancelConnection(const std::string&) override;

    HRESULT ConnectServer(const std::string&, const std::optional<std::string>&, const std::optional<std::string>&,
                          WmiHandle&) override;
    HRESULT QueryProxyBlanket(WmiHandle, WmiBlanket&) override;
    HRESULT SetProxyBlanket(WmiHandle, const WmiBlanket&, const WmiIdentity*) override;
    HRESULT CreateInstanceEnum(WmiHandle, const std::string&, int32_t, WmiHandle&) override;
    HRESULT Next(WmiHandle, int32_t, WmiHandle&, uint32_t&) override;
    HRESULT GetObject(WmiHandle, const std::string&, WmiHandle&) override;
    HRESULT GetMethod(WmiHandle, const std::string&, WmiHandle&) override;
    HRESULT SpawnInstance(WmiHandle, WmiHandle&) override;
    HRESULT ExecMethod(WmiHandle, const std::string&, const std::string&, WmiHandle, WmiHandle&) override;
    HRESULT Get(WmiHandle, const std::string&, WmiValue&) override;
    void Release(WmiHandle) override {}
};

#pragma once
// The VMware manager as the server manager starts, stops and asks it, wired to the server's
// change listeners, its name-server setting and the vCenter client.
#include "ServerParts.h"
#include "VMWareHost.h"
#include "VMWareMgr.h"

class CBVDBMgr;

class CVMWarePart final : public IVMWareMgr, private IVMWareHost
{
public:
    explicit CVMWarePart(CBVDBMgr& server) : m_server(server), m_manager(*this) {}

    void Start(CDBThread& database) override;
    void Stop() override { m_manager.Shutdown(); }
    int CountRunningThreads() override { return m_manager.CountRunningThreads(); }
    HRESULT RequestObjectData(int64_t serverId, CDataTable& request, CDataTable& result) override
    {
        return m_manager.RequestVirtualObjectData(serverId, request, result);
    }

private:
    bool HasNameServer() override;
    void RegisterChanges(const std::shared_ptr<CMessageQueue>& window, UINT message, const std::string& table) override;
    void UnregisterChanges(const CMessageQueue* window) override;
    std::unique_ptr<IVimServer> CreateClient() override { return CreateVimServer(); }

    CBVDBMgr& m_server;
    CVMWareMgr m_manager;
};

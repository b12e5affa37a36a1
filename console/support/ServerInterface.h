#pragma once
// The one list of server connections the whole console shares: servers enter and leave it, and
// the tree view's one-second tick connects those waiting for it and keeps the others alive. A
// connect asks for a login again for as long as the server refuses it and the user goes on.
#include "Server.h"

#include <memory>
#include <string>
#include <vector>

class CServerInterface
{
public:
    CServerInterface() = default;
    ~CServerInterface() { RemoveAll(); }
    CServerInterface(const CServerInterface&) = delete;
    CServerInterface& operator=(const CServerInterface&) = delete;

    // A new server, not connected.
    CServer* AddServer(const std::string& name);
    // The first server of exactly this name, shut down and removed.
    void RemoveServer(const std::string& name);
    // The first server of this name in any letter case, or null.
    CServer* FindServer(const std::string& name) const;
    CServer* GetServerAt(int index) const;
    int GetCount() const { return int(m_servers.size()); }
    void GetServerNames(CStringArrayEx& names) const;
    void RemoveAll();
    bool IsLocalHost(const CServer& server) const;

    // The interactive connect; the outcome is the server's state and error text.
    void Connect(CServer& server);
    // A passing connection to a server outside the list; null when it did not connect.
    std::unique_ptr<CServer> AddAndConnect(const std::string& name, bool notifyViews);
    // Once a second; true when a server it tried to connect is still not connected, so that the
    // views show the failure.
    bool OnTimer();

private:
    std::vector<std::unique_ptr<CServer>> m_servers;
};

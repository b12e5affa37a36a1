/*
 * Owns the console's server connections and drives their connecting, keeping alive and removal.
 * OnTimer walks the list and sends each waiting server through Connect, which may open a login
 * dialog. That dialog runs events, so the list can change in the middle of either method, and both
 * check for it before going on.
 */
#include "ServerInterface.h"

#include "LoginInfoDialog.h"
#include "ServerConnectingDialog.h"
#include "StatusLine.h"
#include "StringEx.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

#include <QDialog>

#include <climits>
#include <unistd.h>

CServer* CServerInterface::AddServer(const std::string& name)
{
    m_servers.push_back(std::make_unique<CServer>(name, true));
    // The list keeps ownership. The pointer survives growth of the vector, as that moves only the
    // unique_ptrs, and ends with RemoveServer or RemoveAll.
    return m_servers.back().get();
}

void CServerInterface::RemoveServer(const std::string& name)
{
    for (auto it = m_servers.begin(); it != m_servers.end(); ++it) {
        if ((*it)->GetName() != name) continue;
        ShowStatusText("Deleting Server " + name);
        // Shut down first, so that it tells nobody anything more.
        std::unique_ptr<CServer> server = std::move(*it);
        // Taken out of the list before the shutdown, so a lookup made during it no longer finds
        // this server.
        m_servers.erase(it);
        server->Shutdown();
        server.reset();
        ShowStatusText("");
        return;
    }
}

CServer* CServerInterface::FindServer(const std::string& name) const
{
    for (const auto& server : m_servers)
        if (server->IsNamed(name)) return server.get();
    return nullptr;
}

CServer* CServerInterface::GetServerAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_servers[size_t(index)].get() : nullptr;
}

void CServerInterface::GetServerNames(CStringArrayEx& names) const
{
    for (const auto& server : m_servers) names.Add(server->GetName());
}

void CServerInterface::RemoveAll()
{
    // The list is tested afresh on each round and no iterator is held, so it may change during a
    // shutdown.
    while (!m_servers.empty()) {
        std::unique_ptr<CServer> server = std::move(m_servers.back());
        m_servers.pop_back();
        server->Shutdown();
    }
}

bool CServerInterface::IsLocalHost(const CServer& server) const
{
    // The zeroed last byte is never handed to gethostname, so a name that fills the buffer still
    // ends in a null.
    char host[HOST_NAME_MAX + 1] = {};
    return gethostname(host, sizeof host - 1) == 0 && EqualNoCase(server.GetName(), host);
}

void CServerInterface::Connect(CServer& server)
{
    CWaitCursor wait;
    CServerConnectingDialog connecting(server.GetName());
    connecting.Show();
    // Linux has no implicit identity: this computer gets the login dialog as any other host.
    HRESULT hr = server.Reconnect();
    CLoginInfoDialog login(server.GetName(), &connecting.Window());
    // The dialog runs events: the server may be removed from the console meanwhile.
    const CServerRef held = &server;
    // Only a refused login repeats; any other failure ends the loop and stays in the server's
    // state. The held reference is tested before the server is touched again after the dialog.
    while (hr == E_ACCESSDENIED) {
        if (login.DoModal() != IDOK || !held) break;
        hr = server.Connect(login.userName, login.password);
        if (hr >= 0) break;
        login.refusal = server.LastErrorText;
        // Shown again so that the window is painted for the next attempt.
        connecting.Show();
    }
}

std::unique_ptr<CServer> CServerInterface::AddAndConnect(const std::string& name, bool notifyViews)
{
    auto server = std::make_unique<CServer>(name, notifyViews);
    Connect(*server);
    // A failed server is destroyed on return, along with its error text.
    if (!server->IsConnected()) return nullptr;
    return server;
}

bool CServerInterface::OnTimer()
{
    bool failed = false;
    // A login dialog runs its own events, ticks among them: a server may leave the list meanwhile.
    for (size_t i = 0; i < m_servers.size(); ++i) {
        CServer* server = m_servers[i].get();
        if (server->IsConnected()) {
            server->KeepAlive();
        } else if (!server->NoAutoConnect && !server->Closing) {
            Connect(*server);
            // The pointer may dangle after Connect, so it is only compared until the list is seen
            // to hold it still.
            const bool stillListed = i < m_servers.size() && m_servers[i].get() == server;
            failed = failed || (stillListed && !server->IsConnected());
        }
        // After a removal at or before i, the next server has moved into slot i and must not be
        // skipped. At i = 0 the unsigned index wraps round and ++i brings it back to 0.
        if (i >= m_servers.size() || m_servers[i].get() != server) --i;
    }
    return failed;
}

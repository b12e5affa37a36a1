#pragma once
// The left pane until the tree view with its branches arrives: the server tree's top nodes, one
// per listed server, connected by the one-second tick (the login dialog asks as often as the
// server refuses), the selection handed to the document, and the connection messages passed on
// to the right pane.
#include "TimerHost.h"
#include "TreeViewEx.h"

#include <string>

class CCorvisklineDoc;
class CServer;
class CServerInterface;

class CServerListPane : public CTreeViewEx, public CTimerHost
{
public:
    CServerListPane(CServerInterface& servers, CCorvisklineDoc& document, QWidget* parent = nullptr);
    ~CServerListPane() override;

    // The saved list at start.
    void AddSavedServers();
    // A new server in the list and the tree, selected; the list is saved.
    void AddServer(const std::string& name);
    void SaveSettings() const;

    bool createNewTerminals = false;
    bool createNewUsers = false;
    bool showOnlyConnected = false;

protected:
    void OnTimer(int id) override;
    void customEvent(QEvent* event) override;

private:
    void InsertServerNode(CServer& server);
    void OnSelectionChanged();
    void UpdateServerNode(const std::string& name);

    CServerInterface& m_servers;
    CCorvisklineDoc& m_document;
};

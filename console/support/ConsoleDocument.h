#pragma once
// The console's one document as the features use it: the node selected in the tree and its
// server, four tables of that server kept for the views, the report chosen per kind for each
// server, and the panes it updates. The application's document implements it.
#include "DataTable.h"
#include "TreeItemData.h"

#include <string>

class CServer;
class QTreeWidgetItem;

// A pane the document updates.
class IDocumentView
{
public:
    virtual ~IDocumentView() = default;
    virtual void OnUpdate() = 0;
};

class IConsoleDocument
{
public:
    virtual ~IConsoleDocument() = default;

    virtual void AddView(IDocumentView* view) = 0;
    virtual void RemoveView(IDocumentView* view) = 0;
    virtual void UpdateAllViews() = 0;

    // Nothing when the server is already current.
    virtual void SetServer(CServer* server) = 0;
    virtual CServer* GetServer() const = 0;
    virtual void SetSelection(const TREEITEMDATA& node, QTreeWidgetItem* item) = 0;
    virtual void ClearSelection() = 0;
    virtual const TREEITEMDATA& GetSelectedNode() const = 0;
    virtual QTreeWidgetItem* GetSelectedItem() const = 0;

    virtual void ReloadTables() = 0;
    virtual void ReloadTerminalServers() = 0;
    virtual void ReloadTerminalServerGroups() = 0;
    virtual void ReloadBrevaneConfig() = 0;
    virtual void ReloadOverlayOwner() = 0;

    virtual const std::string& GetSystemReport() const = 0;
    virtual const std::string& GetTerminalReport() const = 0;
    virtual const std::string& GetUserReport() const = 0;
    virtual const std::string& GetTerminalServerReport() const = 0;
    virtual void SetReports(std::string system, std::string terminal, std::string user, std::string terminalServer) = 0;

    CDataTable TerminalServers;
    CDataTable TerminalServerGroups;
    CDataTable BrevaneConfig;
    CDataTable OverlayOwner;
};

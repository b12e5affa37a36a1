#pragma once
// The console's one document: the node selected in the tree and its server, four tables of that
// server kept for the views, and the report chosen per kind for each server.
#include "DataTable.h"
#include "ServerRef.h"
#include "TreeCtrlEx.h"
#include "TreeItemData.h"

#include <QObject>

#include <string>
#include <vector>

class CServer;

// A pane the document updates.
class IDocumentView
{
public:
    virtual ~IDocumentView() = default;
    virtual void OnUpdate() = 0;
};

class CCorvisklineDoc : public QObject
{
public:
    CCorvisklineDoc();
    ~CCorvisklineDoc() override;
    CCorvisklineDoc(const CCorvisklineDoc&) = delete;
    CCorvisklineDoc& operator=(const CCorvisklineDoc&) = delete;

    void AddView(IDocumentView* view);
    void RemoveView(IDocumentView* view);
    void UpdateAllViews();

    // Nothing when the server is already current.
    void SetServer(CServer* server);
    CServer* GetServer() const { return m_server; }
    void SetSelection(const TREEITEMDATA& node, HTREEITEM item);
    void ClearSelection();
    const TREEITEMDATA& GetSelectedNode() const { return m_selectedNode; }
    HTREEITEM GetSelectedItem() const { return m_selectedItem; }

    void ReloadTables();
    void ReloadTerminalServers() { ReloadTable("TerminalServers", TerminalServers); }
    void ReloadTerminalServerGroups() { ReloadTable("TerminalServerGroups", TerminalServerGroups); }
    void ReloadBrevaneConfig() { ReloadTable("BrevaneConfig", BrevaneConfig); }
    void ReloadOverlayOwner() { ReloadTable("OverlayOwner", OverlayOwner); }

    void LoadReportSettings();
    void SaveReportSettings();
    const std::string& GetSystemReport() const { return m_systemReport; }
    const std::string& GetTerminalReport() const { return m_terminalReport; }
    const std::string& GetUserReport() const { return m_userReport; }
    const std::string& GetTerminalServerReport() const { return m_terminalServerReport; }
    void SetReports(std::string system, std::string terminal, std::string user, std::string terminalServer);

    CDataTable TerminalServers;
    CDataTable TerminalServerGroups;
    CDataTable BrevaneConfig;
    CDataTable OverlayOwner;

private:
    // All rows of the server table; cleared without a connected current server.
    void ReloadTable(const std::string& name, CDataTable& table);

    TREEITEMDATA m_selectedNode;
    // Both read null once freed: a disconnect or rebuild may come while a wizard is open.
    CItemRef m_selectedItem;
    CServerRef m_server;
    std::string m_systemReport;
    std::string m_terminalReport;
    std::string m_userReport;
    std::string m_terminalServerReport;
    std::vector<IDocumentView*> m_views;
};

#pragma once
// The console's one document: the node selected in the tree and its server, four tables of that
// server kept for the views, and the report chosen per kind for each server.
#include "ConsoleDocument.h"
#include "ServerRef.h"
#include "TreeCtrlEx.h"
#include "TreeItemData.h"

#include <QObject>

#include <string>
#include <vector>

class CServer;

class CCorvisklineDoc : public QObject, public IConsoleDocument
{
public:
    CCorvisklineDoc();
    ~CCorvisklineDoc() override;
    CCorvisklineDoc(const CCorvisklineDoc&) = delete;
    CCorvisklineDoc& operator=(const CCorvisklineDoc&) = delete;

    void AddView(IDocumentView* view) override;
    void RemoveView(IDocumentView* view) override;
    void UpdateAllViews() override;

    void SetServer(CServer* server) override;
    CServer* GetServer() const override { return m_server; }
    void SetSelection(const TREEITEMDATA& node, HTREEITEM item) override;
    void ClearSelection() override;
    const TREEITEMDATA& GetSelectedNode() const override { return m_selectedNode; }
    HTREEITEM GetSelectedItem() const override { return m_selectedItem; }

    void ReloadTables() override;
    void ReloadTerminalServers() override { ReloadTable("TerminalServers", TerminalServers); }
    void ReloadTerminalServerGroups() override { ReloadTable("TerminalServerGroups", TerminalServerGroups); }
    void ReloadBrevaneConfig() override { ReloadTable("BrevaneConfig", BrevaneConfig); }
    void ReloadOverlayOwner() override { ReloadTable("OverlayOwner", OverlayOwner); }

    void LoadReportSettings();
    void SaveReportSettings();
    const std::string& GetSystemReport() const override { return m_systemReport; }
    const std::string& GetTerminalReport() const override { return m_terminalReport; }
    const std::string& GetUserReport() const override { return m_userReport; }
    const std::string& GetTerminalServerReport() const override { return m_terminalServerReport; }
    void SetReports(std::string system, std::string terminal, std::string user, std::string terminalServer) override;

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

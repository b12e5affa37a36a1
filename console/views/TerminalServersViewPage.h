#pragma once
// The page of the folder listing the terminal servers: the Evenload status of each (twice for a
// synchronised pair of management servers, as each of them sees it), memory, CPU, up time and
// operating system of each, and the events of every terminal server.
#include "EventLogTab.h"
#include "RightViewPage.h"

class TerminalServersViewPage : public RightViewPage
{
public:
    TerminalServersViewPage();

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnColumnClick(int column) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    const std::string& GetPrintTitle() const { return m_title; }

private:
    void FillStatus(CServer& server);
    void FillSummary(CServer& server);

    CEventLogTab m_eventLog;
};

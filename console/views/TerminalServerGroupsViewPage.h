#pragma once
// The page of the "Display Clients" folder and its folders per kind: how many display clients of
// each kind the server has.
#include "RightViewPage.h"

class TerminalServerGroupsViewPage : public RightViewPage
{
public:
    TerminalServerGroupsViewPage();

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int, CServer*, const TREEITEMDATA*) override {}
};

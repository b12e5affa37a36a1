#pragma once
// The base of the vCenter pages with the one tab "Summary": "Attribute" and "Value" rows of the
// selected inventory node, refreshed at most every first-tab interval.
#include "RightViewPage.h"

class VMSummaryViewPage : public RightViewPage
{
public:
    explicit VMSummaryViewPage(unsigned summaryInterval);

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    // Shared with the pages whose second tab is an event log; with one tab it never fires.
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;

protected:
    static constexpr int kSummary = 0;

    // The rows "Folder View Summary" and "Name" of a `VMObject` object.
    void FillFolderSummary(CServer* server, int64_t objectId);

private:
    unsigned m_summaryInterval;
};

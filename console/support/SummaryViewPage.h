#pragma once
// The base of the summary pages of a folder node with the two tabs "Summary" and "Event Log": the
// events of every object of one type, newest first unless a column orders them.
#include "EventLogTab.h"
#include "RightViewPage.h"

#include <string>

class SummaryViewPage : public RightViewPage
{
public:
    // The first column of "Summary" is headed by the caption given.
    SummaryViewPage(std::string objectType, std::string firstColumn);

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnColumnClick(int column) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    const std::string& GetPrintTitle() const { return m_title; }

protected:
    static constexpr int kSummary = 0;
    static constexpr int kEventLog = 1;

    CEventLogTab m_eventLog;

private:
    std::string m_firstColumn;
};

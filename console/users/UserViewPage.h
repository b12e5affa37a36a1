#pragma once
// The page of a user or user group: its effective configuration, its schedule, its event log and
// a report. The event log and the report follow the selected node.
#include "EventLogTab.h"
#include "RightViewPage.h"

#include <cstdint>
#include <memory>

class CPageHost;
class CReportContainer;

class UserViewPage : public RightViewPage
{
public:
    enum Tab
    {
        kConfiguration,
        kSchedule,
        kEventLog,
        kReport,
    };

    // The view hosts the report and holds the document; none in bare use.
    explicit UserViewPage(CPageHost* view = nullptr);
    ~UserViewPage() override;

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnColumnClick(int column) override;
    void OnSize(int type, int width, int height) override;
    bool CanPrint() override { return m_currentTab == kReport; }
    int PrintSelf() override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    int64_t GetShownObjectId() const { return m_objectId; }
    CReportContainer& GetReportContainer() const { return *m_report; }

private:
    void FillConfiguration(CServer& server, bool group);
    void FillSchedule(CServer& server, const TREEITEMDATA& item);
    // The caption column grows to the widest caption, never shrinks.
    void FitCaptions();
    // The area below the tabs, in the view's coordinates.
    QRect PageRect() const;

    CPageHost* m_view;
    int64_t m_objectId = -1;
    CEventLogTab m_eventLog;
    std::unique_ptr<CReportContainer> m_report;
};

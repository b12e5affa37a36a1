#pragma once
// The page of a terminal or a terminal group: its effective configuration, its modules, its
// schedule, what the terminal reported of itself, its event log, a live shadow of its screen and
// a report. The tabs' data follow the shown object: entering a tab prepares them, leaving it
// releases them, and selecting another terminal moves them.
#include "EventLogTab.h"
#include "RightViewPage.h"

#include <cstdint>
#include <memory>
#include <string>

class CPageHost;
class CReportContainer;
class CVNCWindow;

// The shadow window over the page.
constexpr int IDC_SHADOW_WINDOW = 111;

class TerminalViewPage : public RightViewPage
{
public:
    enum Tab
    {
        kConfiguration,
        kModules,
        kSchedule,
        kProperties,
        kEventLog,
        kShadow,
        kReport,
    };

    // The view hosts the page's windows and holds the document; none in bare use.
    explicit TerminalViewPage(CPageHost* view = nullptr);
    ~TerminalViewPage() override;

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void LeaveCurrentTab(CServer* server, const TREEITEMDATA* item) override;
    void OnDoubleClick(CServer* server, int item, QWidget* host) override;
    void OnColumnClick(int column) override;
    void OnSize(int type, int width, int height) override;
    void OnSysCommand(int code, intptr_t flags) override;
    int PrintSelf() override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    void PrepareTab(CServer* server, int64_t objectId, int tab);
    void ReleaseTab(CServer* server, int64_t objectId, int tab);
    void LoadTerminalName();
    static std::string GetSelectorSizeName(int size);

    // The shadow: -1 the terminal refuses, 0 no right, 1 view only, 2 interactive.
    int GetShadowPermission(CServer* server, const std::string& mode, const std::string& interactive);
    // 0, or -1 when no window could be made.
    int StartShadow(CServer* server, const std::string& address, const std::string& mode, const std::string& interactive);
    void StopShadow();

    const std::string& GetMac() const { return m_mac; }
    int64_t GetShownObjectId() const { return m_objectId; }
    int GetShadowPermissionHeld() const { return m_shadowPermission; }
    CVNCWindow* GetShadowWindow() const { return m_shadow.get(); }
    const std::string& GetDisplayName() const { return m_displayName; }
    const std::string& GetPrintTitle() const { return m_title; }
    CReportContainer& GetReportContainer() const { return *m_report; }

private:
    void FillConfiguration(CServer& server, const TREEITEMDATA& item);
    void FillInformation(CServer& server, const TREEITEMDATA& item);
    void FillModules(CServer& server, const TREEITEMDATA& item);
    void FillSchedule(CServer& server, const TREEITEMDATA& item);
    void PrepareShadow(CServer& server, int64_t objectId);
    // The shadow window over the page, the list hidden; false without a view.
    bool OpenShadowWindow(CServer& server);
    // The area below the tabs, in the view's coordinates.
    QRect PageRect() const;

    CPageHost* m_view;
    std::unique_ptr<CVNCWindow> m_shadow;
    std::string m_mac;
    int64_t m_objectId = -1;
    int m_shadowPermission = 0;
    CEventLogTab m_eventLog;
    std::unique_ptr<CReportContainer> m_report;
    std::string m_displayName;
};

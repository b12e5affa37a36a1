#pragma once
// The page of one vCenter server: its address, inventory counts and connection state on
// "Summary"; its recent vCenter jobs on "Recent Tasks", for which the page takes the
// `VMRecentJobs` change callbacks exactly while that tab is shown.
#include "RightViewPage.h"

#include <string>

class CDataTable;

class VMVCenterViewPage : public RightViewPage
{
public:
    VMVCenterViewPage();

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    int64_t GetObjectId() const { return m_objectId; }

    static constexpr int kSummary = 0;
    static constexpr int kRecentTasks = 1;

private:
    void FillSummary(CServer& server);
    void FillRecentTasks(CServer& server);
    // The page's own steps of entering and leaving, without the base's.
    void Attach(int tab, CServer* server, const TREEITEMDATA* item);
    void Detach(int tab, CServer* server);

    int64_t m_objectId = -1;
};

// The "Status" text of a job from its pivoted row: "In Queue", "<progress>% Complete" or
// "running", the error text or "error", else the state as it is.
std::string JobStatusText(const CDataTable& jobs, int64_t row);

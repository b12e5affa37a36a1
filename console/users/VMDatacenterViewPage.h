#pragma once
// The page of a datacenter of a vCenter server's inventory: its name, under the folder header.
// The datacenter shown is remembered while a tab is shown.
#include "VMSummaryViewPage.h"

class VMDatacenterViewPage : public VMSummaryViewPage
{
public:
    VMDatacenterViewPage() : VMSummaryViewPage(10000) {}
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    int64_t GetObjectId() const { return m_objectId; }

private:
    int64_t m_objectId = -1;
};

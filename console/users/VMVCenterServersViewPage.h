#pragma once
// The page of a server's vCenter servers folder: how many vCenter servers are defined.
#include "VMSummaryViewPage.h"

class VMVCenterServersViewPage : public VMSummaryViewPage
{
public:
    VMVCenterServersViewPage() : VMSummaryViewPage(15000) {}
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
};

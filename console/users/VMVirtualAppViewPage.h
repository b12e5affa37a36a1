#pragma once
// The page of a virtual app: the machine rows without storage, its memory as stored.
#include "VMSummaryViewPage.h"

class VMVirtualAppViewPage : public VMSummaryViewPage
{
public:
    VMVirtualAppViewPage() : VMSummaryViewPage(15000) {}
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
};

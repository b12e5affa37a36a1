#pragma once
// The page of a folder of a vCenter server's inventory: its name.
#include "VMSummaryViewPage.h"

class VMFolderViewPage : public VMSummaryViewPage
{
public:
    VMFolderViewPage() : VMSummaryViewPage(15000) {}
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
};

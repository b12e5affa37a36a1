#pragma once
// The page of a virtual machine (and of a terminal's virtual or physical workstation): its name,
// host, address, guest system, memory, processors and storage.
#include "VMSummaryViewPage.h"

class VMVirtualMachineViewPage : public VMSummaryViewPage
{
public:
    VMVirtualMachineViewPage() : VMSummaryViewPage(15000) {}
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
};

// Stored bytes as "%.2f GB"; a value that is no number reads 0.
std::string FormatGigabytes(const std::string& bytes);

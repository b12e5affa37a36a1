/*
 * Fills the summary list of a virtual machine from the rows of one query, turning byte counts into
 * gigabytes on the way.
 */
#include "VMVirtualMachineViewPage.h"

#include "TreeItemData.h"
#include "VMMachineRows.h"
#include "VMObjectRows.h"

#include <cstdio>
#include <cstdlib>

std::string FormatGigabytes(const std::string& bytes)
{
    // Divides by 2^30, so "1610612736" gives "1.50 GB".
    const double gigabytes = double(std::strtoll(bytes.c_str(), nullptr, 10)) / double(1LL << 30);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", gigabytes, "GB");
    return text;
}

void VMVirtualMachineViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    CDataTable rows;
    // Leaves before the clear, so a failed query keeps the rows already listed.
    if (!server || !item || !QueryVMObject(*server, item->Id, rows)) return;
    m_rows->clear();
    AddMachineRows(*this, rows, VMPropertyValue(rows, "Memory") + " MB");
    AddRow("Provisioned Storage", FormatGigabytes(VMPropertyValue(rows, "ProvisionedStorage")), 0);
    AddRow("Committed Storage", FormatGigabytes(VMPropertyValue(rows, "CommittedStorage")), 0);
    ShowItems();
}

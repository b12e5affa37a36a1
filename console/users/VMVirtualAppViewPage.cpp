/*
 * Fills the page of one virtual app from its object's properties; a failed query leaves the
 * previous rows.
 */
#include "VMVirtualAppViewPage.h"

#include "TreeItemData.h"
#include "VMMachineRows.h"
#include "VMObjectRows.h"

void VMVirtualAppViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    CDataTable rows;
    if (!server || !item || !QueryVMObject(*server, item->Id, rows)) return;
    m_rows->clear();
    AddMachineRows(*this, rows, VMPropertyValue(rows, "Memory"));
    ShowItems();
}

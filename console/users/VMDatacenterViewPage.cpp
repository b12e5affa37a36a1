/*
 * Keeps the shown datacenter's id in step with the tree node, with -1 for none, and fills the
 * folder summary from it. EnterTab sets the id before the base call and LeaveTab clears it after.
 */
#include "VMDatacenterViewPage.h"

#include "TreeItemData.h"

void VMDatacenterViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    m_objectId = item ? item->Id : -1;
    FillFolderSummary(server, m_objectId);
}

void VMDatacenterViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    m_objectId = item ? item->Id : -1;
    VMSummaryViewPage::EnterTab(tab, server, item);
}

void VMDatacenterViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    VMSummaryViewPage::LeaveTab(tab, server, item);
    m_objectId = -1;
}

void VMDatacenterViewPage::RefreshTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    VMSummaryViewPage::RefreshTab(tab, server, item);
    m_objectId = item ? item->Id : -1;
}

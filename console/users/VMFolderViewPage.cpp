/*
 * Fills the folder summary for the node; without a node nothing is touched.
 */
#include "VMFolderViewPage.h"

#include "TreeItemData.h"

void VMFolderViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (item) FillFolderSummary(server, item->Id);
}

/*
 * Gives the summary pages of the inventory nodes their common frame: one tab, the two columns, the
 * refresh interval and the print title. A derived page passes its interval to the constructor and
 * fills the rows itself, or through FillFolderSummary.
 */
#include "VMSummaryViewPage.h"

#include "ListCtrlEx.h"
#include "PageTabs.h"
#include "Server.h"
#include "SummaryEventLog.h"
#include "VMObjectRows.h"

VMSummaryViewPage::VMSummaryViewPage(unsigned summaryInterval) : m_summaryInterval(summaryInterval)
{
    AddTabColumns({250, 300}, {nullptr, nullptr});
}

int VMSummaryViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) { return SetupSummaryTab(*this, tabs, item); }

int VMSummaryViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (!m_mainList) return 0;
    m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 250);
    m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 300);
    // Saved widths can only be applied once both columns are inserted; they then replace the
    // defaults of 250 and 300.
    RestoreColumnWidths();
    return 0;
}

void VMSummaryViewPage::OnDoubleClick(CServer* server, int item, QWidget*) { ShowSummaryEventDetails(*this, server, item); }

void VMSummaryViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    const std::string name = m_server ? m_server->GetName() : std::string();
    m_title = m_currentTab == kSummary ? "Virtual Machine Summary of Brevane '" + name + "'" : name;
    RightViewPage::OnBeginPrinting(painter, info);
}

void VMSummaryViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // Set ahead of the base call, so that the base enters the tab with the new interval.
    m_refreshInterval = tab == kSummary ? m_summaryInterval : 1000;
    RightViewPage::EnterTab(tab, server, item);
}

void VMSummaryViewPage::FillFolderSummary(CServer* server, int64_t objectId)
{
    if (!server) return;
    CDataTable rows;
    // The old rows are cleared only after the query has succeeded, so a failed one leaves them on
    // display.
    if (!QueryVMObject(*server, objectId, rows)) return;
    m_rows->clear();
    AddHeaderRow("Folder View Summary", " ", 0);
    AddRow("Name", VMPropertyValue(rows, "Name"), 0);
    ShowItems();
}

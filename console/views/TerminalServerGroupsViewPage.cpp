/*
 * Tells how many display clients of each kind a server has, in a two-column list of captions and
 * numbers. Each fill reads the TerminalServerGroups table afresh, tallies its rows in one pass,
 * and then lets the SubKind of the selected folder choose which tallies become rows. The rows are
 * gathered in m_rows and handed to the list by ShowItems, so no count is kept between two fills.
 */
#include "TerminalServerGroupsViewPage.h"

#include "ComSqlQuery.h"
#include "ListCtrlEx.h"
#include "ListDrawing.h"
#include "PageTabs.h"
#include "QtColors.h"
#include "Server.h"
#include "TreeItemData.h"


#include <cstdlib>

namespace {

struct Counts
{
    // The tallies overlap and are not meant to add up: an RDP client with LoadBalanced set raises
    // all, terminalServices, rdp and evenload by one each.
    int all = 0, terminalServices = 0, rdp = 0, ica = 0, shadow = 0, camera = 0, workstation = 0, evenload = 0, linked = 0;
};

Counts Count(const CDataTable& clients)
{
    Counts counts;
    // A table without GroupType gives every row an empty kind, so only the total and the two flag
    // tallies can rise.
    const bool typed = clients.FindColumn("GroupType") != nullptr;
    // A missing column counts as not set, and so does text that does not start with a number,
    // since atoi then gives 0.
    const auto flag = [&](int64_t row, const char* column) {
        return clients.FindColumn(column) && std::atoi(clients.GetString(row, column).c_str()) != 0;
    };
    for (int64_t row = 0; row < clients.GetRowCount(); ++row) {
        const std::string kind = typed ? clients.GetString(row, "GroupType") : std::string();
        ++counts.all;
        if (kind == "RDP" || kind == "METAFRAME" || kind == "CDS") ++counts.terminalServices;
        if (kind == "RDP") ++counts.rdp;
        if (kind == "METAFRAME" || kind == "CDS") ++counts.ica;
        if (kind == "VNC") ++counts.shadow;
        if (kind == "CAMERA") ++counts.camera;
        if (kind == "WORKSTATION") ++counts.workstation;
        if (flag(row, "LoadBalanced")) ++counts.evenload;
        if (flag(row, "LinkedApp")) ++counts.linked;
    }
    return counts;
}

} // namespace

TerminalServerGroupsViewPage::TerminalServerGroupsViewPage() { AddTabColumns({300, 250}, {nullptr, nullptr}); }

int TerminalServerGroupsViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    return SetupSummaryTab(*this, tabs, item);
}

int TerminalServerGroupsViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (!m_mainList) return 0;
    m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 300);
    m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 250);
    // Saved widths can only be applied once the columns exist.
    RestoreColumnWidths();
    return 0;
}

void TerminalServerGroupsViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    CDataTable clients;
    server->Query(query, clients);
    // Checked before m_rows is cleared, so a connection lost during the query leaves the earlier
    // rows in place instead of showing zeros.
    if (!server->IsConnected()) return;
    const Counts c = Count(clients);
    m_rows->clear();
    const auto row = [this](const char* caption, int value) { AddRow(caption, std::to_string(value), 0); };
    // With no item the SubKind is taken as 0, which, like any value without a case, leads to the
    // overall summary.
    switch (item ? item->SubKind : 0) {
    case 1:
        AddHeaderRow("Terminal Services Display Client Summary", "", 0);
        row("Total Terminal Services Clients", c.terminalServices);
        row("Remote Desktop Protocol Clients", c.rdp);
        row("Citrix ICA Protocol Clients", c.ica);
        row("Evenload Clients", c.evenload);
        row("Pellicor Clients", c.linked);
        break;
    case 2:
        AddHeaderRow("Terminal to Terminal Shadow Display Client Summary", "", 0);
        row("Total Terminal to Terminal Shadow Clients", c.shadow);
        break;
    case 4:
        AddHeaderRow("IP Camera Display Client Summary", "", 0);
        row("Total IP Camera Clients", c.camera);
        break;
    case 8:
        AddHeaderRow("Workstation Display Client Summary", "", 0);
        row("Total Workstation Display Clients", c.workstation);
        break;
    default:
        AddHeaderRow("Display Client Summary", "", 0);
        row("Total Display Clients", c.all);
        row("Terminal Services Display Clients", c.terminalServices);
        row("Terminal to Terminal Shadow  Clients", c.shadow);
        row("IP Camera Display Clients", c.camera);
        break;
    }
    ShowItems();
}

void TerminalServerGroupsViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    // Set before the base class starts the print job, so the title is in place by then.
    m_title = "Display Client Summary";
    RightViewPage::OnBeginPrinting(painter, info);
}

void TerminalServerGroupsViewPage::LeaveTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::LeaveTab(tab, server, item);
    // The display-client page's rank tab greys the shared list.
    if (m_mainList) m_mainList->SetBkColor(ToColorRef(GetSysColor(COLOR_WINDOW)));
}

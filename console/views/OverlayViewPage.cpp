/*
 * Lists the configuration of one camera overlay on a single Config tab. The shown id is kept in
 * m_shownObjectId; FillTab uses it to read the overlay's attributes and then the target size of
 * the group that owns it. Together with the camera names these go to AddOverlayRows, which writes
 * the rows. Each path through FillTab ends in ShowItems, so the list also changes when there is
 * nothing to show.
 */
#include "OverlayViewPage.h"

#include "ComSqlQuery.h"
#include "ListCtrlEx.h"
#include "OverlayRows.h"
#include "Server.h"
#include "TreeItemData.h"

#include <QSignalBlocker>
#include <QTabBar>

#include <numeric>

OverlayViewPage::OverlayViewPage() { AddTabColumns({250, 250}, {nullptr, nullptr}); }

int OverlayViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA* item)
{
    const int hadTabs = RightViewPage::SetupTabs(tabs, item);
    // Adding the first tab and setting the current one make the tab bar emit signals. They are
    // held back until this function returns, so that setting up is not taken for a tab change.
    const QSignalBlocker quiet(tabs);
    tabs.addTab("Config");
    tabs.setCurrentIndex(m_currentTab);
    // The base class's answer is turned round: 1 becomes 0 and anything else becomes 1.
    return hadTabs == 1 ? 0 : 1;
}

int OverlayViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    RightViewPage::SetupColumns(tab, server, item);
    if (!m_mainList) return 0;
    m_mainList->InsertColumn(0, "Attribute", LVCFMT_LEFT, 250);
    m_mainList->InsertColumn(1, "Value", LVCFMT_LEFT, 250);
    RestoreColumnWidths();
    return 0;
}

void OverlayViewPage::RefreshTab(int, CServer* server, const TREEITEMDATA* item)
{
    // With no item, or the same overlay again, the shown object stays as it is.
    if (item && item->Id != m_shownObjectId) {
        ClearShownObject();
        SetShownObject(server, item->Id);
    }
}

void OverlayViewPage::SetShownObject(CServer*, int64_t overlayId) { m_shownObjectId = overlayId; }

void OverlayViewPage::FillTab(CServer* server, const TREEITEMDATA*)
{
    m_rows->clear();
    if (!server || !server->IsConnected()) {
        // The error can only be read from a server that exists; without one the list is simply
        // emptied.
        if (server) ShowServerError(*server);
        ShowItems();
        return;
    }
    const std::string id = std::to_string(m_shownObjectId);
    CComSqlQuery query;
    query.SetSql("SELECT OverlayId, Attribute, Value FROM Overlays WHERE OverlayId = " + id);
    CDataTable attributes;
    server->Query(query, attributes);
    // The connection may have been lost during the query, and then the error is shown instead of
    // an empty page.
    if (!server->IsConnected()) {
        ShowServerError(*server);
        ShowItems();
        return;
    }
    // Both columns are needed by the lookups in AddOverlayRows. An overlay with no attributes gets
    // no header either.
    if (attributes.GetRowCount() > 0 && attributes.FindColumn("Attribute") && attributes.FindColumn("Value")) {
        CComSqlQuery ownerQuery;
        ownerQuery.SetSql("SELECT TerminalServerGroups.TargetWidth AS TargetWidth, TerminalServerGroups.TargetHeight AS "
                          "TargetHeight FROM OverlayOwner JOIN TerminalServerGroups ON OverlayOwner.GroupId = "
                          "TerminalServerGroups.id WHERE OverlayId = " +
                          id);
        CDataTable owner;
        server->Query(ownerQuery, owner);
        // An overlay that no display client owns shows its positions as stored.
        std::optional<OverlayTarget> target;
        // An owner row without both size columns counts as no owner.
        if (owner.GetRowCount() > 0 && owner.FindColumn("TargetWidth") && owner.FindColumn("TargetHeight"))
            target = OverlayTarget{owner.GetDouble(0, "TargetWidth"), owner.GetDouble(0, "TargetHeight")};
        const CDataTable names = QueryCameraNames(*server);
        AddHeaderRow("Overlay Configuration", "", 0);
        std::vector<int64_t> rows(static_cast<size_t>(attributes.GetRowCount()));
        // The query already picked a single overlay, so all rows belong to it: four attribute rows
        // give the numbers 0, 1, 2 and 3.
        std::iota(rows.begin(), rows.end(), 0);
        AddOverlayRows(*this, attributes, rows, names, server->CameraTree, target);
    }
    ShowItems();
}

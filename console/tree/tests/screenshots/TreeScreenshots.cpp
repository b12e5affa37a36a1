// Pictures for review: the server tree with every node kind, a terminal's context menu, the Find
// dialog and the tree picker, saved as PNG under build/console/screenshots/.
#include "DataTable.h"
#include "EveryKindTree.h"
#include "Screenshot.h"
#include "ScriptedConnect.h"
#include "Server.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "Tree.h"
#include "TreeFindDlg.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs without a real server: the items come from EveryKind, the connection from a scripted
// transport, and the picker's tables are filled by hand.
TEST(TreeScreenshots, ServerTreeMenuAndDialogs)
{
    CCorviskTreeCtrl tree(nullptr);
    tree.resize(320, 760);
    EveryKind nodes(tree);
    tree.expandAll();
    tree.setCurrentItem(nodes.terminal);
    SaveScreenshot(tree, "tree-every-kind");

    CScriptedTransportFactory factory;
    CServer server("alpha", false);
    ConnectScripted(server, factory, 3);
    tree.SetServer(&server);
    QMenu menu;
    // A copy, so BuildContextMenu is handed a local object and not the one the item holds.
    TREEITEMDATA terminal = *CTreeCtrlEx::GetItemData(nodes.terminal);
    tree.BuildContextMenu(menu, terminal);
    // The menu is never popped up, so nothing else gives it the size of its entries.
    menu.resize(menu.sizeHint());
    SaveScreenshot(menu, "tree-terminal-menu");
    server.Disconnect();

    CTreeFindDlg find;
    find.m_text = "Hall";
    find.m_searchNames = true;
    find.Load();
    SaveScreenshot(find, "dialog-351");

    CDataTable names;
    names.AddColumn("TerminalId", 3);
    names.AddColumn("Value", 1);
    names.AddColumn("Type", 1);
    CDataTable links;
    links.AddColumn("TerminalId", 3);
    links.AddColumn("ParentId", 3);
    // Each row is id, parent, name and type. {2, 1, "Press 1"} gives a name row for 2 and a link
    // from 2 to 1, placing it under Assembly; parent 0 is no row's id, so Assembly and Dock have
    // no parent here.
    const std::tuple<int64_t, int64_t, const char*, const char*> rows[] = {
        {1, 0, "Assembly", "Group"}, {2, 1, "Press 1", "Terminal"}, {3, 1, "Press 2", "Terminal"}, {4, 0, "Dock", "Terminal"}};
    for (const auto& [id, parent, name, type] : rows) {
        const int64_t row = names.AddRows(1);
        names.SetInt64(row, "TerminalId", id);
        names.SetString(row, "Value", name);
        names.SetString(row, "Type", type);
        const int64_t link = links.AddRows(1);
        links.SetInt64(link, "TerminalId", id);
        links.SetInt64(link, "ParentId", parent);
    }
    CTree hierarchy;
    hierarchy.Build(links, "ParentId", "TerminalId");
    CTermPropWizardTerminalGroupTree picker;
    // The picker gets plain pointers to locals declared before it, which therefore outlive it.
    picker.m_pTree = &hierarchy;
    picker.m_pNames = &names;
    picker.m_nSelectedId = 1;
    // Called directly because the dialog is never run; the tree and names must be set by now, and
    // expandAll needs the items to exist.
    picker.OnInitDialog();
    picker.m_treeCtrl.expandAll();
    picker.resize(300, 360);
    SaveScreenshot(picker, "dialog-367");
}

}  // namespace

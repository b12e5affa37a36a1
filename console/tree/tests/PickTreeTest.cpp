/*
 * Fills picker trees from small in-memory tables and compares what they show, as indented text,
 * with the expected lines. The plain tree gets a names table and a hierarchy built from one list
 * of rows. The VMware tree instead loads both through a server whose transport gives scripted
 * replies, so those tests also check which queries were sent and how many. The find dialog is
 * driven through its child widgets, found by object name, and then through the members that carry
 * a search from one dialog to the next.
 */
#include "DataTable.h"
#include "GoldenDump.h"
#include "ScriptedConnect.h"
#include "Server.h"
#include "Tree.h"
#include "TreeCtrlEx2.h"
#include "TreeCtrlVMWare.h"
#include "TreeFindDlg.h"
#include "TreeIds.h"
#include "TreeItems.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// One node of the test hierarchy. A parent of 0 puts it directly under the root text, which is
// filled with the id 0.
struct Row
{
    int64_t id, parent;
    const char* name;
    const char* type;
};

// The hierarchy and the rows table of a picker.
struct PickerData
{
    explicit PickerData(const std::vector<Row>& rows)
    {
        names.AddColumn("Id", 3);
        names.AddColumn("Value", 1);
        names.AddColumn("Type", 1);
        CDataTable links;
        links.AddColumn("Id", 3);
        links.AddColumn("ParentId", 3);
        // Each row goes into both tables under the same id, which is what joins a node's text and
        // type to its place in the hierarchy.
        for (const Row& r : rows) {
            const int64_t row = names.AddRows(1);
            names.SetInt64(row, "Id", r.id);
            names.SetString(row, "Value", r.name);
            names.SetString(row, "Type", r.type);
            const int64_t link = links.AddRows(1);
            links.SetInt64(link, "Id", r.id);
            links.SetInt64(link, "ParentId", r.parent);
        }
        tree.Build(links, "ParentId", "Id");
    }
    CDataTable names;
    CTree tree;
};

// Walks the items from parent to child and writes one line for each: two spaces per level, the
// text, the id, and "icon" if it has one. A child of a top-level item has depth 1, so item 6 with
// its empty text gives "   #6": two spaces of indent and the one before the number sign. The
// const_cast is needed because the Qt iterator takes a non-const tree.
std::string Dump(const QTreeWidget& tree)
{
    std::string text;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) ++depth;
        text += std::string(size_t(depth) * 2, ' ') + (*it)->text(0).toStdString() + " #" +
                std::to_string(CTreeCtrlEx2::GetItemId(*it)) + ((*it)->icon(0).isNull() ? "" : " icon") + "\n";
    }
    return text;
}

TEST(TreeCtrlEx2Test, SortsByTypeOrderThenByTextIgnoringCase)
{
    // Ids 1 and 3 differ in the case of their type, and the names mix cases too, so a comparison
    // that minds case would give another order. Among the groups the expected order is beta,
    // Gamma, Zeta, and Alpha comes after them because its type is later in the order.
    PickerData data({{1, 0, "Zeta", "Group"}, {2, 0, "Alpha", "Terminal"}, {3, 0, "beta", "group"}, {4, 1, "b", "Terminal"},
                     {5, 1, "A", "Terminal"}, {6, 0, "", "Printer"}, {7, 0, "Gamma", "Group"}});
    const CStringArrayEx order(std::vector<std::string>{"group", "terminal"}, ';');
    CTreeCtrlEx2 tree;
    // The tree is given pointers, so the data and the order must outlive it. They are declared
    // first and therefore destroyed last.
    tree.m_tree = &data.tree;
    tree.m_rows = &data.names;
    tree.m_typeOrder = &order;
    tree.Fill("Terminals", 0);
    EXPECT_EQ(Dump(tree), "Terminals #0\n   #6\n  beta #3\n  Gamma #7\n  Zeta #1\n    A #5\n    b #4\n  Alpha #2\n")
        << "a type outside the order goes first";
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

    // Filling selects nothing, and -1 says so. It differs from 0, which is the id of the root text
    // and can be selected.
    EXPECT_EQ(tree.GetSelectedId(), -1);
    tree.SelectId(1);
    EXPECT_EQ(tree.GetSelectedId(), 1);
    tree.SelectId(0);
    EXPECT_EQ(tree.GetSelectedId(), 0);
    tree.SelectId(42);
    EXPECT_EQ(tree.GetSelectedId(), 0) << "an id not shown changes nothing";
    EXPECT_EQ(tree.GetNodeText(5), "A");
    EXPECT_EQ(tree.GetNodeType(5), "Terminal");
    // Id 99 has no row, and the comparison then calls the two equal.
    EXPECT_EQ(tree.CompareByTypeAndText(1, 99), 0);

    DeleteAllItems(tree);
    // The second argument becomes the id of the root item, here 7 in place of 0.
    tree.Fill("Everything", 7);
    EXPECT_EQ(CTreeCtrlEx2::GetItemId(tree.topLevelItem(0)), 7);
    DeleteAllItems(tree);
    tree.Refill();
    tree.SelectId(0);
    EXPECT_EQ(tree.GetSelectedId(), 0) << "a refill gives the root text the id 0";
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Everything");
    // The call is made on the root but checked on its first child, so it has to reach the items
    // below the one passed. An item whose data is freed reads as id -1.
    tree.FreeItemData(tree.topLevelItem(0));
    EXPECT_EQ(CTreeCtrlEx2::GetItemId(tree.topLevelItem(0)->child(0)), -1);
}

// Row 1 hangs under the root and each later row under the one before, which makes a single chain
// 100000 levels deep. One stack frame per level could exhaust the stack. No type order is set
// here, so filling must also work without one.
TEST(TreeCtrlEx2Test, ADeepHierarchyFillsWithoutRecursion)
{
    std::vector<Row> rows;
    for (int64_t id = 1; id <= 100000; ++id) rows.push_back({id, id - 1, "g", "Group"});
    PickerData data(rows);
    CTreeCtrlEx2 tree;
    tree.m_tree = &data.tree;
    tree.m_rows = &data.names;
    tree.Fill("", 0);
    EXPECT_NE(tree.FindId(100000), nullptr);
}

class VMWareTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { transport = &ConnectScripted(server, factory, 3); }
    void TearDown() override { server.Disconnect(); }

    // Wraps a table in the text of a successful server reply, with its serialized bytes as the
    // quoted results.
    static std::string Reply(const CDataTable& table)
    {
        std::string bytes;
        table.ToBuffer(bytes);
        return "0x00000000 results=" + QuoteText(bytes) + " retcode=0";
    }
    // Objects come as one row per property, so an object with a name and a type takes two rows
    // with the same id.
    static CDataTable Objects(const std::vector<std::tuple<int64_t, const char*, const char*>>& rows)
    {
        CDataTable table;
        table.AddColumn("ObjectId", 3);
        table.AddColumn("Property", 1);
        table.AddColumn("Value", 1);
        for (const auto& [id, property, value] : rows) {
            const int64_t row = table.AddRows(1);
            table.SetInt64(row, "ObjectId", id);
            table.SetString(row, "Property", property);
            table.SetString(row, "Value", value);
        }
        return table;
    }
    // The hierarchy has one row per object, and also carries the virtual id and type that a
    // selection gives back.
    static CDataTable TreeRows(const std::vector<std::tuple<int64_t, int64_t, const char*, const char*>>& rows)
    {
        CDataTable table;
        table.AddColumn("ObjectId", 3);
        table.AddColumn("ParentId", 3);
        table.AddColumn("VirtualObjectId", 1);
        table.AddColumn("VirtualObjectType", 1);
        for (const auto& [id, parent, virtualId, type] : rows) {
            const int64_t row = table.AddRows(1);
            table.SetInt64(row, "ObjectId", id);
            table.SetInt64(row, "ParentId", parent);
            table.SetString(row, "VirtualObjectId", virtualId);
            table.SetString(row, "VirtualObjectType", type);
        }
        return table;
    }

    // Declared before the server, so it is destroyed after it.
    CScriptedTransportFactory factory;
    CScriptedTransport* transport = nullptr;
    CServer server{"alpha", false};
};

TEST_F(VMWareTreeTest, AVCenterLoadsOnceAndARenameShowsOnTop)
{
    const CDataTable objects = Objects({{1, "Name", "ignored"}, {1, "Type", "VCenter"}, {2, "Name", "DC1"}, {2, "Type", "Datacenter"},
                                        {3, "Name", "vm-b"}, {3, "Type", "VirtualMachine"}, {4, "Name", "Lab"}, {4, "Type", "Folder"},
                                        {5, "Name", "vm-a"}, {5, "Type", "VirtualMachine"}, {6, "Name", "host"}, {6, "Type", "HostSystem"}});
    const CDataTable rows = TreeRows({{1, 0, "vc", "VCenter"}, {2, 1, "dc-1", "Datacenter"}, {3, 2, "vm-12", "VirtualMachine"},
                                      {4, 2, "group-4", "Folder"}, {5, 2, "vm-7", "VirtualMachine"}, {6, 2, "host-1", "HostSystem"}});
    // The replies are queued in the order the load asks: first the objects' properties, then the
    // hierarchy. The checks of the two calls below rely on the same order.
    transport->Answer("SqlQuery", Reply(objects));
    transport->Answer("SqlQuery", Reply(rows));
    CTreeCtrlVMWare tree;
    tree.SetServer(&server);
    tree.SetVCenterServer("vc.plant", 9);
    // Setting the same name and id again must send nothing, so the count stays at two calls.
    tree.SetVCenterServer("vc.plant", 9);
    ASSERT_EQ(transport->Calls().size(), 2u);
    EXPECT_NE(transport->Calls()[0].find("FROM VMObject JOIN VMObjectIdMap ON VMObjectIdMap.id = VMObject.ObjectId WHERE ServerId = 9 AND"),
              std::string::npos);
    EXPECT_NE(transport->Calls()[1].find("FROM VMObjectTree JOIN VMObjectIdMap"), std::string::npos);
    // The top item shows the name passed in, not the stored name "ignored". The host has no icon,
    // and vm-a comes before vm-b although its row comes later.
    EXPECT_EQ(Dump(tree), "vc.plant #1 icon\n  DC1 #2 icon\n    host #6\n    Lab #4 icon\n    vm-a #5 icon\n    vm-b #3 icon\n");

    tree.SelectId(5);
    std::string type, id;
    ASSERT_TRUE(tree.GetSelectedVirtualObject(type, id));
    EXPECT_EQ(type + " " + id, "VirtualMachine vm-7");
    EXPECT_EQ(tree.GetPathText(5), "vc.plant\\DC1\\vm-a");

    transport->ClearCalls();
    // Only one reply is queued, for the objects, since the hierarchy is not read again. The reload
    // also drops the selection made above, so no virtual object is found at the end.
    transport->Answer("SqlQuery", Reply(objects));
    tree.SetVCenterServer("vc.renamed", 9);
    EXPECT_EQ(transport->Calls().size(), 1u) << "the same id keeps its hierarchy";
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "vc.renamed");
    EXPECT_FALSE(tree.GetSelectedVirtualObject(type, id));
}

TEST_F(VMWareTreeTest, AVCenterWithoutObjectsIsEmpty)
{
    transport->Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", 2);
    CTreeCtrlVMWare tree;
    tree.SetServer(&server);
    tree.SetVCenterServer("vc.empty", 4);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // Even without objects the table keeps its three named columns, so code that looks them up by
    // name still finds them.
    const CDataTable& rows = tree.GetObjectRows();
    EXPECT_EQ(rows.GetRowCount(), 0);
    ASSERT_EQ(rows.GetColumnCount(), 3);
    EXPECT_EQ(rows.GetColumnName(0) + " " + rows.GetColumnName(1) + " " + rows.GetColumnName(2), "ObjectId Name Type");
    tree.SetVCenterServer("vc.empty", -1);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST(TreeFindDlgTest, ShowsTheLastSearchAgainAndGivesItsFlags)
{
    CTreeFindDlg dialog;
    ExpectGolden("tree", "FindDialog.txt", DumpDialog(dialog));
    // Load copies the members into the widgets, so they must be set before it. The names flag
    // comes from this member, the other two flags from the boxes ticked below.
    dialog.m_searchNames = true;
    dialog.Load();
    dialog.findChild<QLineEdit*>("1321")->setText("  Hall*  ");
    dialog.findChild<QCheckBox*>("1084")->setChecked(true);
    dialog.findChild<QCheckBox*>("1593")->setChecked(true);
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The text is kept as typed, outer spaces included.
    EXPECT_EQ(dialog.m_text, "  Hall*  ");
    EXPECT_EQ(dialog.GetFlags(), FIND_NAMES | FIND_ADDRESSES | FIND_EXACT);

    // A second dialog gets the members of the first, as a caller would do to show the last search
    // again.
    CTreeFindDlg again;
    again.m_text = dialog.m_text;
    again.m_searchNames = dialog.m_searchNames;
    again.m_searchAddresses = dialog.m_searchAddresses;
    again.m_exactMatch = dialog.m_exactMatch;
    again.Load();
    EXPECT_EQ(again.findChild<QLineEdit*>("1321")->text(), "  Hall*  ");
    EXPECT_TRUE(again.findChild<QCheckBox*>("1083")->isChecked());
    EXPECT_FALSE(again.findChild<QCheckBox*>("1085")->isChecked());
    again.findChild<QLineEdit*>("1321")->setText("other");
    again.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(again.m_text, "  Hall*  ") << "a cancel keeps the last search";
}

}  // namespace

/*
 * Checks the dialog that picks a node from the terminal hierarchy: what it lists, which entries OK
 * accepts and which id it hands back. A shared struct builds a names table and a tree, and a test
 * hands the dialog pointers to both before opening it. The first test calls OnInitDialog directly
 * and reads the widgets, while the other two script a modal run, so the expected dialog is
 * registered before DoModal. The chosen id comes back in m_nSelectedId, the field that also
 * carried the starting selection.
 */
#include "DataTable.h"
#include "GoldenDump.h"
#include "ScriptedPrompts.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "Tree.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Terminal names with types, one of them not allowed, and their hierarchy.
struct Terminals
{
    Terminals()
    {
        names.AddColumn("TerminalId", 3);
        names.AddColumn("Value", 1);
        names.AddColumn("Type", 1);
        names.AddColumn("NotAllowed", 3);
        CDataTable links;
        links.AddColumn("TerminalId", 3);
        links.AddColumn("ParentId", 3);
        const struct
        {
            // A parent of 0 puts a row at the top level; rows 4 and 5 sit below group 1. Ids and
            // names are deliberately in different orders, so a list that merely kept insertion
            // order would fail the sorting checks.
            int64_t id, parent;
            const char* name;
            const char* type;
            int notAllowed = 0;
        } rows[] = {{1, 0, "zeta", "Group"}, {2, 0, "Alpha", "Terminal"}, {3, 0, "beta", "Group"}, {4, 1, "t-b", "Terminal"},
                    {5, 1, "T-a", "Terminal"}, {6, 0, "locked", "Terminal", 1}};
        for (const auto& r : rows) {
            const int64_t row = names.AddRows(1);
            names.SetInt64(row, "TerminalId", r.id);
            names.SetString(row, "Value", r.name);
            names.SetString(row, "Type", r.type);
            names.SetInt64(row, "NotAllowed", r.notAllowed);
            const int64_t link = links.AddRows(1);
            links.SetInt64(link, "TerminalId", r.id);
            links.SetInt64(link, "ParentId", r.parent);
        }
        tree.Build(links, "ParentId", "TerminalId");
    }
    CDataTable names;
    CTree tree;
};

std::vector<std::string> Texts(QTreeWidgetItem* parent)
{
    std::vector<std::string> texts;
    for (int i = 0; i < parent->childCount(); ++i) texts.push_back(parent->child(i)->text(0).toStdString());
    return texts;
}

TEST(TermPropWizardTerminalGroupTreeTest, ShowsTheHierarchySortedAndPreselected)
{
    Terminals data;
    CTermPropWizardTerminalGroupTree dialog;
    dialog.m_pTree = &data.tree;
    dialog.m_pNames = &data.names;
    dialog.m_nSelectedId = 5;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Select Terminal Group");
    ExpectGolden("support", "TreePickerDialog.txt", DumpDialog(dialog));
    QTreeWidgetItem* top = dialog.m_treeCtrl.topLevelItem(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(0), "Terminals");
    EXPECT_EQ(Texts(top), (std::vector<std::string>{"beta", "zeta", "Alpha", "locked"})) << "groups first, then by name";
    // Child 1 is "zeta", the second group after sorting. Its terminals were added as "t-b" (4),
    // then "T-a" (5), and must come out reversed.
    EXPECT_EQ(Texts(top->child(1)), (std::vector<std::string>{"T-a", "t-b"}));
    EXPECT_EQ(dialog.m_treeCtrl.GetSelectedId(), 5);

    CTermPropWizardTerminalGroupTree titled;
    titled.m_strTitle = "Select Terminal";
    titled.m_pTree = &data.tree;
    titled.m_pNames = &data.names;
    titled.m_nSelectedId = 77;
    titled.OnInitDialog();
    EXPECT_EQ(titled.windowTitle(), "Select Terminal");
    EXPECT_EQ(titled.m_treeCtrl.GetSelectedId(), -1) << "an id outside the hierarchy selects nothing";
}

TEST(TermPropWizardTerminalGroupTreeTest, OkNeedsAnAllowedSelection)
{
    Terminals data;
    CScriptedPrompts prompts;
    CTermPropWizardTerminalGroupTree dialog;
    dialog.m_pTree = &data.tree;
    dialog.m_pNames = &data.names;
    dialog.m_nSelectedId = -5;
    prompts.ExpectDialog("IDD_367", [&](QDialog& shown) {
        auto* ok = shown.findChild<QPushButton*>("1");
        ok->click();
        EXPECT_EQ(shown.result(), 0) << "nothing selected";
        EXPECT_EQ(dialog.m_nSelectedId, -1);
        // Selecting a row does not get past OK by itself: id 6 exists in the tree, but its
        // NotAllowed value of 1 keeps the dialog open with result 0.
        dialog.m_treeCtrl.SelectId(6);
        ok->click();
        EXPECT_EQ(shown.result(), 0) << "a row marked NotAllowed";
        dialog.m_treeCtrl.SelectId(0);
        ok->click();
        return shown.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nSelectedId, 0) << "the top item stands for the top level";
}

TEST(TermPropWizardTerminalGroupTreeTest, ADoubleClickOnATerminalChoosesIt)
{
    Terminals data;
    CScriptedPrompts prompts;
    CTermPropWizardTerminalGroupTree dialog;
    dialog.m_pTree = &data.tree;
    dialog.m_pNames = &data.names;
    dialog.m_nSelectedId = 0;
    prompts.ExpectDialog("IDD_367", [&](QDialog& shown) {
        // The item rectangle is only meaningful once the tree is laid out and the row visible,
        // hence the size and the show before the click. The rectangle is in viewport coordinates,
        // so the viewport receives the event.
        shown.resize(300, 400);
        shown.show();
        CTreeCtrlEx2& tree = dialog.m_treeCtrl;
        QTreeWidgetItem* alpha = tree.FindId(2);
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(alpha).center());
        return shown.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nSelectedId, 2);
}

}  // namespace

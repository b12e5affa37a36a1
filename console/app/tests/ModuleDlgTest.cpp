/*
 * Runs the module dialog against a scripted transport and scripted prompts, then checks the SQL it
 * sends, the texts in its list and the boxes it raises. A test queues the server replies first,
 * since DoModal queries while it opens the dialog. The callback given to ExpectDialog then works
 * the shown controls, and the code it returns comes back from DoModal. Replies have to be queued
 * in the order of the dialog's queries, because a reply carries nothing that ties it to a
 * statement.
 */
#include "CoreIds.h"
#include "GoldenDump.h"
#include "ModuleDlg.h"
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "VyxListControl.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

CDataTable Modules(const std::vector<std::vector<std::string>>& rows)
{
    return Table({"ModId", "Description", "Version", "Type"}, rows);
}

std::vector<std::string> Texts(const VyxListControl& list)
{
    std::vector<std::string> texts;
    list.GetAllTexts(texts);
    return texts;
}

class ModuleDlgTest : public ::testing::Test
{
protected:
    void ScriptStart()
    {
        // Answers the query for distinct types. A cell can hold several types joined by ';', and
        // the repeated Scanner and the space before "it's" make the dialog split, trim and drop
        // duplicates to reach the expected filter items.
        transport.Answer("SqlQuery", RowsReply(Table({"Type"}, {{"Printer;Scanner"}, {"Scanner; it's"}})));
        // Rows come already sorted by description, as the real query's ORDER BY would return them,
        // while the ids 2, 1, 3 are out of order so that a list in id order would fail.
        transport.Answer("SqlQuery", RowsReply(Modules({{"2", "Barcode", "1.2", "Scanner"},
                                                        {"1", "Label", "2.0", "Printer;it's"},
                                                        {"3", "Laser", "1.10", "Printer"}})));
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    // Declared last because members initialise in declaration order and this one needs both the
    // server and the factory.
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(ModuleDlgTest, TypesFilterAndThreeClicksSortUpDownAndBack)
{
    ScriptStart();
    CModuleDlg dialog(&server);
    prompts.ExpectDialog("IDD_163", [&](QDialog& shown) {
        ExpectGolden("app", "ModuleDialog.txt", DumpDialog(shown));
        // Controls carry their numeric resource id, written as decimal text, as the Qt object
        // name.
        auto* types = shown.findChild<QComboBox*>(QString::number(IDC_MODULE_TYPE));
        auto* list = shown.findChild<VyxListControl*>(QString::number(IDC_MODULE_LIST));
        QStringList items;
        for (int i = 0; i < types->count(); ++i) items << types->itemText(i);
        // "it's" comes before "Printer", so the order ignores case; by byte value the capital P
        // would come first.
        EXPECT_EQ(items, (QStringList{"All Modules", "it's", "Printer", "Scanner"}));
        const std::vector<std::string> query = {"Barcode", "Label", "Laser"};
        EXPECT_EQ(Texts(*list), query);
        const auto click = [&](int column) { emit list->header()->sectionClicked(column); };
        // Versions compare as texts.
        click(1);
        // As text "1.10" < "1.2" < "2.0", which puts Laser first; compared as version numbers,
        // Barcode with 1.2 would lead.
        EXPECT_EQ(Texts(*list), (std::vector<std::string>{"Laser", "Barcode", "Label"}));
        click(1);
        EXPECT_EQ(Texts(*list), (std::vector<std::string>{"Label", "Barcode", "Laser"}));
        click(0);
        // The descriptions arrived in ascending order, so sorting up by column 0 gives the query's
        // order again.
        EXPECT_EQ(Texts(*list), query);

        // Has to be queued before the activated signal below, which makes the dialog send its
        // filtered query.
        transport.Answer("SqlQuery", RowsReply(Modules({{"1", "Label", "2.0", "Printer;it's"}})));
        types->setCurrentIndex(1);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test raises
        // it by hand.
        emit types->activated(1);
        EXPECT_EQ(Texts(*list), std::vector<std::string>{"Label"});
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Three queries in all: the sort clicks sent none, and the quote in the chosen type is doubled
    // to 'it''s' inside the SQL literal.
    EXPECT_EQ(Readable(transport.Calls()),
              "SqlQuery(\"SELECT distinct [Type] FROM Modules\", 0, 0)\n"
              "SqlQuery(\"SELECT  *  FROM Modules ORDER BY [Description] ASC\", 0, 0)\n"
              "SqlQuery(\"SELECT  *  FROM Modules WHERE listcontains('it''s',Type,';') ORDER BY [Description] ASC\", 0, 0)\n");
}

TEST_F(ModuleDlgTest, RemovalDeletesTheSettingsOfEveryInstallAtOnce)
{
    ScriptStart();
    CModuleDlg dialog(&server);
    prompts.ExpectDialog("IDD_163", [&](QDialog& shown) {
        auto* list = shown.findChild<VyxListControl*>(QString::number(IDC_MODULE_LIST));
        // Drops the two queries of the opening load, so the comparison below sees only what the
        // removal sends.
        transport.ClearCalls();
        // Answering No must leave the server untouched, hence the check for an empty call log.
        prompts.ExpectBox("Are You Sure?", IDNO);
        QTest::mouseClick(shown.findChild<QPushButton*>(QString::number(IDC_REMOVE_MODULE)), Qt::LeftButton);
        EXPECT_TRUE(transport.Calls().empty());

        // Row 1 of the list is Label, whose ModId is 1; row 0 is Barcode with ModId 2, so a mix-up
        // of rows would show in the SQL.
        list->SetItemSelected(1, true);
        prompts.ExpectBox("Are You Sure?", IDYES);
        // The install ids are read before the first DELETE, since that statement removes the very
        // rows that link them to the module. The three ids then go into a single IN (4,9,12).
        transport.Answer("SqlQuery", RowsReply(Table({"InstallId:int"}, {{"4"}, {"9"}, {"12"}})));
        // One reply repeated for the two DELETE statements, which return no rows.
        transport.Answer("SqlQuery", "0", 2);
        // Answers the reload after the removal; it has no rows, which is why the list ends up
        // empty.
        transport.Answer("SqlQuery", RowsReply(Modules({})));
        QTest::mouseClick(shown.findChild<QPushButton*>(QString::number(IDC_REMOVE_MODULE)), Qt::LeftButton);
        EXPECT_EQ(Readable(transport.Calls()),
                  "SqlQuery(\"SELECT [InstallId] FROM ConfiguredModules WHERE [ModId]='1'\", 0, 0)\n"
                  "SqlQuery(\"DELETE FROM ConfiguredModules WHERE [ModId]='1'\", 0, 0)\n"
                  "SqlQuery(\"DELETE FROM ModuleSettings WHERE [InstallId] IN (4,9,12)\", 0, 0)\n"
                  "SqlQuery(\"SELECT  *  FROM Modules ORDER BY [Description] ASC\", 0, 0)\n");
        EXPECT_TRUE(Texts(*list).empty());
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(ModuleDlgTest, AModuleFromTheInstallFolderIsRefused)
{
    ScriptStart();
    CModuleDlg dialog(&server);
    prompts.ExpectDialog("IDD_163", [&](QDialog& shown) {
        // This reply supplies the install folder, and the file picked next lies directly inside
        // it.
        transport.Answer("SqlQuery", RowsReply(Table({"Value"}, {{"/opt/brevane/"}})));
        prompts.ExpectFile("/opt/brevane/scanner.mod");
        prompts.ExpectBox("Cannot select a module from the Corviskline install directory", IDOK);
        QTest::mouseClick(shown.findChild<QPushButton*>(QString::number(IDC_INSTALL_MODULE)), Qt::LeftButton);
        // A recorded box reads as title, '|', text, so this also checks the title, which ExpectBox
        // does not mention.
        EXPECT_EQ(prompts.Boxes().back(), "Illegal File Location|Cannot select a module from the Corviskline install directory");
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(ModuleDlgTest, ADialogWithoutAConnectionNeverShows)
{
    // This server never goes through ConnectScripted, and no dialog is expected; DoModal has to
    // return 0, which differs from IDOK.
    CServer offline("beta", false);
    CModuleDlg dialog(&offline);
    EXPECT_EQ(dialog.DoModal(), 0);
}

} // namespace

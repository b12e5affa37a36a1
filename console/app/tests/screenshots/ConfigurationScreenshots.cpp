// Pictures for review: the Modules dialog, the access-group dialogs with rows, and the integrity
// check's box with two changes, over scripted server answers.
#include "CoreIds.h"
#include "DialogButtons.h"
#include "ModuleDlg.h"
#include "NodeConfiguration.h"
#include "NodeFixtures.h"
#include "PermissionGroups.h"
#include "Screenshot.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TreeItemData.h"
#include "VyxIndexedListControl.h"
#include "VyxListBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// The members are initialised in the order they are declared, and the transport reference comes
// from connecting the server through the factory. Both must therefore stay above it. The fixture's
// server is already connected when a test body starts.
class ConfigurationScreenshots : public ::testing::Test
{
protected:
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(ConfigurationScreenshots, ModulesDialog)
{
    // Both answers go under the name SqlQuery, so only their order tells them apart: first the
    // type lists, then the module rows. One type row may name several types with semicolons
    // between them, as "Printer;Scanner" does.
    transport.Answer("SqlQuery", RowsReply(Table({"Type"}, {{"Printer;Scanner"}, {"Reader"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"ModId", "Description", "Version", "Type"},
                                                 {{"2", "Barcode scanner driver", "1.2", "Scanner"},
                                                  {"1", "Label printer", "2.0", "Printer"},
                                                  {"4", "Smart card reader with PIN pad", "3.14.159", "Reader"}})));
    CModuleDlg dialog(&server);
    // The handler runs while the dialog is up, and the code it returns is what DoModal gives back
    // below.
    prompts.ExpectDialog("IDD_163", [](QDialog& shown) {
        SaveScreenshot(shown, "dialog-163-modules");
        return IDOK;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(ConfigurationScreenshots, AccessGroupDialogs)
{
    // The answers from here on describe one small system and must agree in their ids. Group 2 owns
    // the member rows, and terminals 12 and 13 and display server groups 30 to 32 get their names
    // from later answers. Changing an id in one table means changing it in the others.
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "name", "SystemGroup:int"},
                                                 {{"1", "Unrestricted", "1"}, {"2", "Ward West", "0"}, {"3", "Lobby", "0"}})));
    transport.Answer("SqlQuery", SchemaReply({{"id", "integer", 1}, {"name", "text", 0}, {"SystemGroup", "integer", 0}}));
    transport.Answer("SqlQuery", RowsReply(Table({"LockedBy:int"}, {{"7"}})));
    // One row per terminal and attribute: 12 is a group and 13 a terminal whose Permissions value
    // comes from group 12.
    transport.Answer("execute", ExecReply(Table({"TerminalId:int", "Attribute", "Value", "ValueFromGroup:int"},
                                                {{"12", "Permissions", "", "0"}, {"12", "Type", "Group", "0"},
                                                 {"13", "Permissions", "", "12"}, {"13", "Type", "Terminal", "0"}})));
    transport.Answer("execute", "0");
    // Both members carry accessgroup 2, the id of "Ward West". Object 12 is found again as "Nurses
    // station" and object 30 as "North wing" in the name tables below.
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "accessgroup:int", "objecttype", "objectid:int"},
                                                 {{"70", "2", "terminal", "12"}, {"71", "2", "terminalservergroup", "30"}})));
    transport.Answer("SqlQuery", SchemaReply({{"id", "integer", 1}, {"accessgroup", "integer", 0}, {"objecttype", "text", 0},
                                              {"objectid", "integer", 0}}));
    transport.Answer("SqlQuery", RowsReply(Table({"TerminalId:int", "Value"}, {{"12", "Nurses station"}, {"13", "Bed 4"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"UserId:int", "Value"}, {})));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name"}, {{"30", "North wing"}, {"31", "South wing"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name"}, {{"30", "North wing"}, {"31", "South wing"}, {"32", "Pharmacy"}})));
    transport.Answer("SqlQuery", "0", 2);
    // The tree is set straight on the server, not through an answer, and has to be there before
    // the dialogs open. Terminal 12 sits at the top with parent 0, and 13 lies under it.
    server.TerminalTree.Build(Table({"TerminalId:int", "ParentId:int"}, {{"12", "0"}, {"13", "12"}}), "ParentId", "TerminalId");

    CPermissionGroups groups(&server);
    // Each dialog is opened from inside the handler of the one before, so its expectation is
    // queued just ahead of the click that raises it. Capturing by reference is enough because the
    // outer DoModal does not return until the inner handlers have finished.
    prompts.ExpectDialog("IDD_373", [&](QDialog& list) {
        auto* items = DialogItem<VyxIndexedListControl>(list, IDC_ACCESS_GROUP_LIST);
        // The edit button further down acts on the selected row, so the selection comes first; the
        // index counts from zero.
        items->SetItemSelected(1, true);
        SaveScreenshot(list, "dialog-373-access-groups");
        prompts.ExpectDialog("IDD_374", [&](QDialog& group) {
            SaveScreenshot(group, "dialog-374-access-group");
            prompts.ExpectDialog("IDD_408", [&](QDialog& members) {
                SaveScreenshot(members, "dialog-408-access-group-members");
                // The choice is switched to display clients before Add is clicked, since the next
                // dialog expected is the one with the display client list.
                DialogItem<QRadioButton>(members, IDC_SHOW_DISPLAY_CLIENTS)->click();
                prompts.ExpectDialog("IDD_409", [](QDialog& select) {
                    DialogItem<VyxListBox>(select, IDC_DISPLAY_CLIENT_LIST)->setCurrentRow(1);
                    SaveScreenshot(select, "dialog-409-select-display-client");
                    // Cancelling starts at the innermost dialog and each level above cancels in
                    // turn, so the outermost DoModal also ends with IDCANCEL.
                    return IDCANCEL;
                });
                DialogItem<QPushButton>(members, IDC_ADD_GROUP)->click();
                return IDCANCEL;
            });
            DialogItem<QPushButton>(group, IDC_ADD_GROUP)->click();
            return IDCANCEL;
        });
        DialogItem<QPushButton>(list, IDC_EDIT_ACCESS_GROUP)->click();
        return IDCANCEL;
    });
    EXPECT_EQ(groups.DoModal(), IDCANCEL);
}

TEST_F(ConfigurationScreenshots, IntegrityCheckBox)
{
    TREEITEMDATA item;
    item.Id = 12;
    item.Name = "Bed4";
    item.Kind = 4;
    // This answer is queued before the node configuration is constructed, and the change rows
    // before Finish, which raises the box.
    transport.Answer("SqlQuery", "0");
    CNodeConfiguration node(&server, item, 0);
    transport.Answer("execute", ExecReply(Table({"Change"}, {{"Model changed from RK-30-100 to RK-40-100"},
                                                            {"Display client 'North wing' removed from the list"}})));
    prompts.ExpectBox("The following changes were made", IDOK);
    node.Finish(nullptr);
    const std::string shown = prompts.Boxes().at(0);
    // The recorded box is its caption and text joined by a bar. For "Note|Done" the bar is at 4,
    // giving "Note" and, from position 5, "Done". Only the first bar separates, so a later one
    // stays in the text.
    const size_t bar = shown.find('|');
    // The box as the program shows it: plain text under the caption.
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(shown.substr(0, bar)),
                    QString::fromStdString(shown.substr(bar + 1)));
    // By default a message box guesses the format and may read text that looks like markup as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    SaveScreenshot(box, "box-integrity-check");
}

} // namespace

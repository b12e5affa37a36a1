// Pictures of the terminal-server wizard, its list and browser dialogs, the display-client
// member, Evenload, Pellicor, Citrix ICA and shadow pages and the camera wizard, for visual
// review under build/console/screenshots/; the golden dumps of the unit tests stay the assertions.
#include "CameraFixture.h"
#include "CameraPropWizard.h"
#include "IPAddressCtrl.h"
#include "Screenshot.h"
#include "TermServWizardChooseServer.h"
#include "TermServWizardFixture.h"
#include "TermServWizardTSList.h"
#include "TreeCtrlVMWare.h"

#include <QListWidget>

namespace {

using TermServScreenshots = TermServWizardFixture;

// Clicks Next up to six times and saves a picture before each click. The file name takes the page
// shown at that moment, not the loop counter, so it follows the path the wizard really takes.
TEST_F(TermServScreenshots, ThePagesOfAVirtualServer)
{
    AnswerVCenterInventory();
    transport.Answer("SqlQuery", "0", -1);
    // Type and load balancing are set on the row before Open, so that the pages start from a
    // load-balanced virtual server.
    list->Rows.SetString(0, "Type", "VirtualServer");
    list->Rows.SetInt64(0, "LoadBalanced", 1);
    Open(3, "VirtualServer");
    Run([&] {
        for (int page = 0; page < 6; ++page) {
            if (ShownPage() == IDD_TERMSERV_VM) {
                // The tree is opened, one entry is selected and pending events are handled first,
                // so the picture shows the finished tree and not a half-updated one.
                Control<CTreeCtrlVMWare>(IDC_TERMSERV_VM_TREE)->expandAll();
                Control<CTreeCtrlVMWare>(IDC_TERMSERV_VM_TREE)->SelectId(3);
                QCoreApplication::processEvents();
            }
            SaveScreenshot(*sheet, QString("TerminalServerWizard-%1").arg(ShownPage()));
            Click(ID_WIZNEXT);
        }
        // The sheet is modal: rejecting it is what ends the run, without going through Finish.
        sheet->reject();
    });
}

// Shows two dialogs one after the other. Each handler has to be registered before its DoModal,
// which does not return until the handler has answered; both answer Cancel, so nothing is taken
// over from them.
TEST_F(TermServScreenshots, TheListAndTheBrowser)
{
    transport.AnswerContaining("SqlQuery", "FROM TerminalServers", RowsReply(TerminalServerRows()), -1);
    transport.Answer("execute", ExecReply(Table({"Servers"}, {{"TS-EAST"}, {"TS-WEST"}})));
    transport.Answer("SqlQuery", "0", -1);
    prompts.ExpectDialog("IDD_203", [](QDialog& dialog) {
        SaveScreenshot(dialog, "TerminalServerList-203");
        return IDCANCEL;
    });
    CTermServWizardTSList dialog(&server, list.get());
    dialog.DoModal();
    prompts.ExpectDialog("IDD_407", [](QDialog& browser) {
        // Rows count from 0, so this selects the second entry and the picture shows a selection.
        browser.findChild<QListWidget*>(QString::number(IDC_BROWSER_LIST))->setCurrentRow(1);
        SaveScreenshot(browser, "ServerBrowser-407");
        return IDCANCEL;
    });
    CTermServWizardChooseServer browser;
    browser.Server = &server;
    browser.DoModal();
}

using ClientPageScreenshots = TSGroupWizardFixture;

// Goes through the wizard twice: row 0 is a load-balanced Metaframe client with a linked
// application, row 1 a client that shadows two terminals.
TEST_F(ClientPageScreenshots, TheMemberEvenloadPellicorIcaAndShadowPages)
{
    // The columns have to exist before values are written to them, as with ICABrowser below.
    for (const char* column : {"ICABrowser", "ICAEncryption", "LinkedAppDirectory", "LinkedAppCommandOptions"})
        model.Rows.AddColumn(column, 1);
    for (const char* column : {"MinQueueTime", "MaxQueueTime", "ShadowInteractive"}) model.Rows.AddColumn(column, 3);
    model.Rows.SetString(0, "GroupType", "METAFRAME");
    model.Rows.SetInt64(0, "LoadBalanced", 1);
    model.Rows.SetInt64(0, "LinkedApp", 1);
    model.Rows.SetString(0, "LinkedAppName", "C:\\Apps\\viewer.exe");
    model.Rows.SetString(0, "ICABrowser", "10.0.0.50");
    // Terminals 3 and 4 are the two in the tree answered below.
    model.Rows.SetString(1, "ShadowTerminals", "3;4");
    model.Rows.AcceptChanges();
    transport.AnswerContaining("SqlQuery", "FROM TerminalServers", RowsReply(TerminalServerRows()), -1);
    // Together with the names in the next answer this reads as Plant > Line1 > T1, since 3 has
    // parent 2 and 2 has parent 1, while T2 has parent 0 and so stands outside the groups.
    transport.AnswerContaining("SqlQuery", "FROM Tree JOIN",
                               RowsReply(Table({"TerminalId:int", "ParentId:int", "Type"},
                                               {{"1", "0", "Group"}, {"2", "1", "Group"}, {"3", "2", "Terminal"},
                                                {"4", "0", "Terminal"}})),
                               -1);
    transport.AnswerContaining("SqlQuery", "Attribute = 'Name'",
                               RowsReply(Table({"TerminalId:int", "Value"},
                                               {{"1", "Plant"}, {"2", "Line1"}, {"3", "T1"}, {"4", "T2"}})),
                               -1);
    transport.Answer("SqlQuery", "0", -1);
    for (int row : {0, 1}) {
        Open(row);
        Run([&] {
            // Eight steps are only an upper limit; the loop normally has to pass pages that are
            // not saved, and it stops early where Next is disabled.
            for (int step = 0; step < 8; ++step) {
                const int page = ShownPage();
                if (page == IDD_TSGROUP_ICA || page == IDD_TSGROUP_SERVERS || page == IDD_TSGROUP_EVENLOAD ||
                    page == IDD_TSGROUP_PELLICOR || page == IDD_TSGROUP_SHADOW)
                    SaveScreenshot(*sheet, QString("DisplayClientWizard-%1").arg(page));
                if (page == IDD_TSGROUP_SERVERS) {
                    // Takes the first available server, which must exist, and adds it, so this
                    // page is saved twice: before the change and, as "-member", after it.
                    Control<QListWidget>(IDC_TSGROUP_AVAILABLE)->item(0)->setSelected(true);
                    Click(IDC_TSGROUP_ADD_SERVER);
                    SaveScreenshot(*sheet, QString("DisplayClientWizard-%1-member").arg(page));
                }
                if (!Button(ID_WIZNEXT)->isEnabled()) break;
                Click(ID_WIZNEXT);
            }
            sheet->reject();
        });
    }
}

using CameraScreenshots = CameraFixture;

// The table is handed over as a plain pointer. Because door is declared before the wizard it is
// destroyed after it, so the pointer stays valid for the wizard's whole life.
TEST_F(CameraScreenshots, TheThreePagesOfACamera)
{
    auto door = Door();
    CCameraPropWizard wizard("Edit Camera", nullptr, 1);
    wizard.SetPropertyTable(&server, door.get());
    RunSheet(prompts, wizard, [&] {
        for (int page = 0; page < 3; ++page) {
            SaveScreenshot(wizard, QString("CameraWizard-%1").arg(ShownPageOf(wizard)));
            ClickButton(wizard, ID_WIZNEXT);
        }
        wizard.reject();
    });
}

} // namespace

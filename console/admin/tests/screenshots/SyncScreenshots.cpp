// Pictures of the synchronisation wizard's pages (226, 313, 314), the continuous window (309) and
// the management-server page, for visual review.
#include "AdminIds.h"
#include "BrevanePageFixture.h"
#include "ContinuousSync.h"
#include "NodeFixtures.h"
#include "Screenshot.h"
#include "SyncFixture.h"
#include "SynchronizeBrevanes.h"
#include "TreeItemData.h"
#include "VyxListBox.h"
#include "WizardDriver.h"

#include <QLabel>

namespace {

using SyncScreenshots = SyncTest;

TEST_F(SyncScreenshots, TheWizardPagesAndTheContinuousWindow)
{
    AnswerServerList(a, {"alpha", "beta", "gamma"});
    // The two servers differ in firmware, in module 8, in terminals 2 and 3 and in the tree entry
    // of terminal 1 ("0" against "5"). Module 7 and the settings are equal, so the comparison has
    // both matching and differing objects.
    AnswerTables(a, {.firmware = "v7.5", .modules = {{"7", "Clock", "1.0"}, {"8", "Badge Reader", "2.1"}},
                     .terminals = {{"1", "Name", "Lobby"}, {"2", "Name", "Press Line 4"}},
                     .tree = {{"1", "0"}, {"2", "0"}}, .settings = {{"1", "smtp.plant"}}});
    AnswerTables(b, {.firmware = "7.4", .modules = {{"7", "Clock", "1.0"}},
                     .terminals = {{"1", "Name", "Lobby"}, {"3", "Name", "Warehouse Gate"}},
                     .tree = {{"1", "5"}, {"3", "0"}}, .settings = {{"1", "smtp.plant"}}});
    AnswerTables(c, {});
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        auto& sheet = static_cast<CWizardSheet&>(dialog);
        dialog.show();
        // Lets Qt handle the events of the show before the page's list is read and its picture
        // taken.
        QCoreApplication::processEvents();
        auto* destinations = sheet.GetActivePage()->Item<VyxListBox>(IDC_SYNC_DESTINATION);
        // Selects every row but the first: with three rows, those are rows 1 and 2.
        for (int row = 0; row < destinations->count(); ++row) destinations->item(row)->setSelected(row > 0);
        SaveScreenshot(sheet, "SyncWizard-226");
        ClickButton(sheet, ID_WIZNEXT);
        SaveScreenshot(sheet, "SyncWizard-313");
        // Two steps lie between pictures 313 and 314; the page between them is not saved.
        ClickButton(sheet, ID_WIZNEXT);
        ClickButton(sheet, ID_WIZNEXT);
        SaveScreenshot(sheet, "SyncWizard-314");
        // The sheet is left without Finish, so the run stops at its last picture.
        sheet.reject();
        return dialog.result();
    });
    sync.RunWizard(alpha);

    CManualClock clock;
    // Made with new and ended by Exit below, not by leaving the scope.
    auto* window = new CContinuousSync(alpha, &servers, nullptr);
    // Writes the count straight into the label, which is found by its control id as object name,
    // so the picture shows 12 without twelve passes having run.
    window->findChild<QLabel*>(QString::number(IDC_SYNC_COUNT))->setText("12");
    SaveScreenshot(*window, "ContinuousSync-309");
    window->Exit();
}

using ServerPageScreenshots = BrevaneViewPageTest;

TEST_F(ServerPageScreenshots, TheConfigurationAndVersionsTabs)
{
    ShowPane(page);
    // The replies are scripted before Enter, which is what makes the page ask for them.
    transport->AnswerContaining(
        "SqlQuery", "SELECT * FROM BrevaneConfig",
        RowsReply(Table({"AllowUnknown:int", "UnknownPassword", "AutoCreate:int", "AutoCreateMask", "Replacement:int",
                         "SMTPServer", "BrevaneStartStopEvent", "TerminalConfigEvent", "EmailAddresses",
                         "MessageTerminals", "EnableMulticast:int"},
                        {{"1", "gate", "1", "10.20.*", "1", "mail.plant.local", "EMAIL;MESSAGE", "EMAIL",
                          "ops@plant.local;night@plant.local", "1;2", "0"}})));
    transport->AnswerContaining("SqlQuery", "FROM Terminals",
                                RowsReply(Table({"TerminalId:int", "Value"}, {{"1", "Lobby"}, {"2", "Press Line 4"}})));
    Enter(BrevaneViewPage::kConfiguration, node);
    SaveScreenshot(view, "BrevaneViewPage-Configuration");
    // The versions tab has sources of its own, a capability number and a property list, so their
    // replies are added before the page switches tabs.
    transport->AnswerContaining("SqlQuery", "FROM TerminalCapabilities", RowsReply(Table({"V1"}, {{"37"}})));
    transport->AnswerContaining("SqlQuery", "FROM ServerProperties",
                                RowsReply(Table({"Property", "Value"}, {{"FirmwareVersion", "v7.5"},
                                                                        {"Brevane Version", "13.0"},
                                                                        {"Brevane Buildnumber", "1302"}})));
    Enter(BrevaneViewPage::kVersions, node);
    SaveScreenshot(view, "BrevaneViewPage-Versions");
}

}  // namespace

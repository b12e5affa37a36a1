/*
 * Drives the synchronisation wizard, the menu command that opens it and the continuous mode by
 * clicking through real dialogs against scripted servers. A test queues its replies and registers
 * a handler for the modal "PropertySheet" dialog; the code under test then opens the wizard, and
 * the handler works its pages and returns the dialog's result. Because the modal call blocks until
 * the handler is done, boxes and replies have to be queued before the click that needs them. The
 * continuous tests add a manual clock, whose advance fires the tick that opens the wizard or runs
 * a pass.
 */
#include "AdminIds.h"
#include "BrevaneFixture.h"
#include "ConfigurationDiff.h"
#include "ContinuousSync.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "FrameConnect.h"
#include "ListCtrl.h"
#include "ManualClock.h"
#include "SyncFixture.h"
#include "SynchronizationWizard.h"
#include "SynchronizeBrevanes.h"
#include "TreeItemData.h"
#include "VyxListBox.h"
#include "WizardDriver.h"
#include "testing/TestTime.h"

#include <QLabel>
#include <QPointer>
#include <QSettings>

namespace {

// Flattens the list for comparison: the first four columns of a row are joined with bars, as in
// "Firmware Version|1.2|1.3|No".
std::vector<std::string> Rows(const CListCtrl& list)
{
    std::vector<std::string> rows;
    for (int item = 0; item < list.GetItemCount(); ++item) {
        std::string row;
        for (int column = 0; column < 4; ++column) row += (column ? "|" : "") + list.GetItemText(item, column);
        rows.push_back(row);
    }
    return rows;
}

// Replaces the selection with the rows whose text equals one of the names, case included, so "Srv"
// and "srv" pick different rows. A name that is not listed is skipped silently, and the order of
// the names has no effect.
void Select(VyxListBox& list, const std::vector<std::string>& names)
{
    list.clearSelection();
    for (int row = 0; row < list.count(); ++row)
        if (std::find(names.begin(), names.end(), list.GetText(row)) != names.end()) list.item(row)->setSelected(true);
}

class SynchronizationWizardTest : public SyncTest
{
protected:
    template <class T>
    T* Control(int id) const
    {
        // The lookup goes through the page shown now. IDC_SYNC_DESTINATION is used on both the
        // first page and the preview, so a control has to be fetched again after a page change.
        return sheet->GetActivePage()->Item<T>(id);
    }
    // The wizard of the synchroniser over alpha's list, run while the steps work it.
    int Run(CSynchronizeBrevanes& sync, const std::vector<std::string>& names, std::function<void()> steps)
    {
        // The list has to be answered before RunWizard, which opens the wizard that reads it. The
        // handler may capture the steps by reference because RunWizard calls it before Run
        // returns.
        AnswerServerList(a, names);
        prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
            sheet = static_cast<CSynchronizationWizard*>(&dialog);
            dialog.show();
            QCoreApplication::processEvents();
            steps();
            return dialog.result();
        });
        return sync.RunWizard(alpha);
    }
    void Choose(const std::vector<std::string>& destinations, const std::string& source = "alpha")
    {
        Select(*Control<VyxListBox>(IDC_SYNC_SOURCE), {source});
        Select(*Control<VyxListBox>(IDC_SYNC_DESTINATION), destinations);
    }
    void Click(int id) { ClickButton(*sheet, id); }
    void ClickRemove()
    {
        // Remove sits on the page and not on the sheet, so Click cannot reach it. Pending events
        // are run afterwards so that the page has settled before the next check.
        QTest::mouseClick(Control<QPushButton>(IDC_DIFF_REMOVE), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    CListCtrl& DiffList() const { return *Control<CListCtrl>(IDC_DIFF_LIST); }
    std::string Shown() const { return Control<QLabel>(IDC_DIFF_DEST)->text().toStdString(); }

    // Set when the handler starts and null until then; use it, and the helpers that go through it,
    // from within the steps.
    CSynchronizationWizard* sheet = nullptr;
};

TEST_F(SynchronizationWizardTest, DifferencesOfEachDestinationThenThePreviewThenAFinishedPass)
{
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    AnswerTables(a, {});
    // Beta differs from alpha in two places: it lacks the Clock module, and its terminal hangs
    // under 4 instead of 0. The firmware differs just by the "v" and counts as equal.
    AnswerTables(b, {.firmware = "1.2", .modules = {}, .terminals = {{"1", "Name", "Lobby"}}, .tree = {{"1", "4"}},
                     .settings = {{"1", "smtp.plant"}}});
    // Gamma differs in firmware and in the mail server setting, so its expected "No" rows are
    // Firmware Version and Configuration.
    AnswerTables(c, {.firmware = "1.3", .modules = {{"7", "Clock", "1.0"}}, .terminals = {{"1", "Name", "Lobby"}},
                     .tree = {{"1", "0"}}, .settings = {{"1", "other"}}});
    const int result = Run(sync, {"alpha", "beta", "gamma"}, [&] {
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_CONFIGURATION);
        // The three digits stand for Back, Next and Finish, 1 meaning enabled. Next opens up once
        // a destination is chosen ("010"), a differences page allows Back and Next ("110"), and
        // the preview Back and Finish ("101").
        EXPECT_EQ(SheetButtons(*sheet), "000");
        Choose({});
        EXPECT_EQ(SheetButtons(*sheet), "000");
        Choose({"beta", "gamma"});
        EXPECT_EQ(SheetButtons(*sheet), "010");
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(*sheet), IDD_CONFIGURATION_DIFF);
        EXPECT_EQ(SheetButtons(*sheet), "110");
        EXPECT_EQ(Control<QLabel>(IDC_DIFF_SOURCE)->text(), "alpha");
        EXPECT_EQ(Shown(), "beta");
        EXPECT_TRUE(Control<QWidget>(IDC_DIFF_REMOVE)->isVisible());
        // A differing module gets a row of its own, while matching modules fold into the single
        // "Modules" row seen for gamma below.
        EXPECT_EQ(Rows(DiffList()), (std::vector<std::string>{"Firmware Version|1.2|1.2|Yes", "Termcap Version|37|37|Yes",
                                                              "Module - Clock|1.0|Not Installed|No",
                                                              "Terminal - Lobby|N/A|N/A|No", "Configuration|N/A|N/A|Yes"}));
        Click(ID_WIZNEXT);
        EXPECT_EQ(Shown(), "gamma");
        EXPECT_EQ(Rows(DiffList()), (std::vector<std::string>{"Firmware Version|1.2|1.3|No", "Termcap Version|37|37|Yes",
                                                              "Modules|N/A|N/A|Yes", "Terminal - Lobby|N/A|N/A|Yes",
                                                              "Configuration|N/A|N/A|No"}));
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_PREVIEW);
        EXPECT_EQ(SheetButtons(*sheet), "101");
        EXPECT_EQ(Control<VyxListBox>(IDC_SYNC_DESTINATION)->count(), 2);
        // Back from the preview shows the last destination, Back again the first.
        Click(ID_WIZBACK);
        EXPECT_EQ(Shown(), "gamma");
        Click(ID_WIZBACK);
        EXPECT_EQ(Shown(), "beta");
        // Beta is showing again, so it takes two steps, over gamma, to return to the preview.
        Click(ID_WIZNEXT);
        Click(ID_WIZNEXT);
        AnswerSource(a);
        for (auto* destination : {&b, &c}) {
            // The source is asked for its module listing again in each destination's turn, so
            // alpha gets this reply twice, while its three files are queued once.
            AnswerModules(a, {}, {});
            AnswerDestination(*destination, {}, {});
        }
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    // The table list that AnswerTables returns contains a name with a DROP statement in it; no
    // call on the three transports may carry that text.
    for (const auto* transport : {&a, &b, &c})
        for (const std::string& call : transport->Calls()) EXPECT_EQ(call.find("DROP"), std::string::npos) << call;
}

TEST_F(SynchronizationWizardTest, SourceAndDestinationOfTheSameNameInAnyCaseAreRefused)
{
    // "Srv" is a connected console server, so no login gets in the way. "srv" exists just in the
    // list alpha offers, which leaves the comparison of names, ignoring case, as the reason for
    // the refusal.
    CServer* upper = servers.AddServer("Srv");
    Connected(*upper);
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    const int result = Run(sync, {"alpha", "Srv", "srv"}, [&] {
        Choose({"srv"}, "Srv");
        prompts.ExpectBox("The source Corviskline server cannot be included in the destination list", IDOK);
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_CONFIGURATION);
        EXPECT_EQ(prompts.Boxes().back(),
                  "Cannot Sync to self|The source Corviskline server cannot be included in the destination list");
        sheet->reject();
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SynchronizationWizardTest, ANameThatDoesNotConnectIsLeftOutAndAKnownSourceIsKept)
{
    // delta is not in the console's list: its login is cancelled.
    for (const bool differences : {true, false}) {
        // Tells in a failure message which of the two rounds it came from.
        SCOPED_TRACE(differences);
        CSynchronizeBrevanes sync(&servers, differences, nullptr);
        const int result = Run(sync, {"alpha", "delta"}, [&] {
            Choose({"delta"});
            // delta answers; its login is what the user cancels.
            factory.Next().Answer("Open", "0");
            prompts.ExpectDialog("IDD_174", [](QDialog&) { return IDCANCEL; });
            Click(ID_WIZNEXT);
            EXPECT_TRUE(sync.GetData().Destinations.empty());
            // With the differences pages on, there is nothing to compare without a destination and
            // the wizard stays put. With them off it moves on to an empty preview, where Finish
            // ends in IDCANCEL as well.
            if (differences) {
                EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_CONFIGURATION);
                sheet->reject();
                return;
            }
            EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_PREVIEW);
            EXPECT_EQ(Control<VyxListBox>(IDC_SYNC_DESTINATION)->count(), 0);
            Click(ID_WIZFINISH);
        });
        EXPECT_EQ(result, IDCANCEL);
        // Clear has to leave the source and its connection alone, and the count of 3 shows that
        // the cancelled delta did not stay in the console's list.
        sync.GetData().Clear();
        EXPECT_EQ(sync.GetData().Source, alpha);
        EXPECT_TRUE(alpha->IsConnected());
        EXPECT_EQ(servers.GetCount(), 3);
    }
}

TEST_F(SynchronizationWizardTest, AnotherServerVersionKeepsThePageAndAnUnconnectedSourceCancels)
{
    // One mismatching destination is enough to hold the page, even though beta was chosen along
    // with gamma and fits.
    gamma->Version = 12;
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    int result = Run(sync, {"alpha", "beta", "gamma"}, [&] {
        Choose({"beta", "gamma"});
        prompts.ExpectBox("'alpha' and 'gamma' have incompatible Corviskline Server Versions. Synchronization between "
                          "these Corviskline Servers is not possible",
                          IDOK);
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_CONFIGURATION);
        EXPECT_TRUE(prompts.Boxes().back().starts_with("Incompatible Corviskline Server Versions|"));
        sheet->reject();
    });
    EXPECT_EQ(result, IDCANCEL);

    // Now the source itself is the name whose login is cancelled. The steps do not reject the
    // sheet here: the wizard has to close by itself after the box.
    result = Run(sync, {"alpha", "beta", "delta"}, [&] {
        Choose({"beta"}, "delta");
        factory.Next().Answer("Open", "0");
        prompts.ExpectDialog("IDD_174", [](QDialog&) { return IDCANCEL; });
        prompts.ExpectBox("Could not connect to source. Aborting synchronization", IDOK);
        Click(ID_WIZNEXT);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(prompts.Boxes().back(), "Synchronization Error|Could not connect to source. Aborting synchronization");
}

TEST_F(SynchronizationWizardTest, RemovingADestinationShowsTheNextOrMovesToThePreview)
{
    CServer* delta = servers.AddServer("delta");
    CScriptedTransport& d = Connected(*delta);
    for (auto* transport : {&a, &b, &c, &d}) AnswerTables(*transport, {});
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    Run(sync, {"alpha", "beta", "gamma", "delta"}, [&] {
        // The pages are expected to run beta, delta, gamma, although alpha's list names gamma
        // before delta.
        Choose({"beta", "delta", "gamma"});
        Click(ID_WIZNEXT);
        Click(ID_WIZNEXT);
        EXPECT_EQ(Shown(), "delta");
        // With delta gone its place is taken by gamma, the one that followed, and Back from there
        // leads straight to beta.
        ClickRemove();
        EXPECT_EQ(Shown(), "gamma");
        Click(ID_WIZBACK);
        EXPECT_EQ(Shown(), "beta");
        Click(ID_WIZNEXT);
        // Gamma is the last destination, so nothing follows it and the preview comes up. Beta is
        // then the sole one left, and its page hides Remove.
        ClickRemove();
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_PREVIEW);
        Click(ID_WIZBACK);
        EXPECT_EQ(Shown(), "beta");
        EXPECT_FALSE(Control<QWidget>(IDC_DIFF_REMOVE)->isVisible());
        Click(ID_WIZNEXT);
        EXPECT_EQ(Control<VyxListBox>(IDC_SYNC_DESTINATION)->count(), 1);
        EXPECT_EQ(Control<VyxListBox>(IDC_SYNC_DESTINATION)->GetText(0), "beta");
        sheet->reject();
    });
}

TEST(SynchronizeCommand, WalksTheThreePagesAndReportsTheFinishedPass)
{
    // The clock, prompts and factory are declared before the app, so they exist when it starts and
    // are destroyed after it.
    CManualClock clock;
    CScriptedPrompts prompts;
    CScriptedTransportFactory factory;
    CCorvisklineApp app;
    // Settings left by an earlier run would otherwise carry over into this one.
    QSettings("Halvorix", "Corviskline").clear();
    ASSERT_TRUE(app.InitInstance({}));
    ForgetSavedServers(app);
    CServer* alpha = app.GetServers().AddServer("alpha");
    CScriptedTransport& a = ConnectScripted(*alpha, factory);
    CServer* beta = app.GetServers().AddServer("beta");
    CScriptedTransport& b = ConnectScripted(*beta, factory);
    AnswerServerList(a, {"alpha", "beta"});
    AnswerTables(a, {});
    AnswerTables(b, {});
    // The tree and the pages read what they like meanwhile.
    for (auto* transport : {&a, &b}) {
        transport->Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", -1);
        transport->Answer("GetPermissions", "0 permissions=[\"Connect\", \"Read\", \"Write\"]", -1);
        transport->Answer("execute", "0", -1);
    }
    TREEITEMDATA node;
    node.SetServerNode("alpha");
    app.GetDocument().SetSelection(node, nullptr);
    app.GetDocument().SetServer(alpha);
    prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        auto& sheet = static_cast<CSynchronizationWizard&>(dialog);
        dialog.show();
        QCoreApplication::processEvents();
        // Just the destination is selected here: the source is expected to be preset from the
        // document's server, or Next would not lead on.
        Select(*sheet.GetActivePage()->Item<VyxListBox>(IDC_SYNC_DESTINATION), {"beta"});
        ClickButton(sheet, ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(sheet), IDD_CONFIGURATION_DIFF);
        EXPECT_FALSE(sheet.GetActivePage()->Item<QWidget>(IDC_DIFF_REMOVE)->isVisible());
        ClickButton(sheet, ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(sheet), IDD_SYNC_PREVIEW);
        // The standing catch-all replies are dropped before the pass, so that it has to ask for
        // exactly what is queued next. Otherwise a wrong "execute" call could be answered by the
        // general "0".
        for (auto* transport : {&a, &b}) {
            transport->ForgetAllAnswers();
            transport->Answer("Unadvise", "0", -1);
        }
        AnswerSource(a);
        AnswerModules(a, {}, {});
        AnswerDestination(b, {}, {});
        ClickButton(sheet, ID_WIZFINISH);
        return dialog.result();
    });
    // Run returns after the wizard and the closing box are done, so both have to be expected
    // beforehand.
    prompts.ExpectBox("Synchronization Complete.", IDOK);
    EXPECT_TRUE(app.GetCommands().Run(32816));
    EXPECT_EQ(prompts.Boxes().back(), "Corviskline|Synchronization Complete.");
    EXPECT_TRUE(b.Unused().empty());
    // Detaches the document from alpha while the server still exists, before the locals are torn
    // down.
    app.GetDocument().SetServer(nullptr);
}

}  // namespace

namespace {

class ContinuousSyncTest : public SynchronizationWizardTest
{
protected:
    // The label is found by its object name, which is the control id written as a number. The
    // window has to be alive.
    std::string Counter() const { return window->findChild<QLabel*>(QString::number(IDC_SYNC_COUNT))->text().toStdString(); }
    void AnswerPass(const InstallAnswers& answers)
    {
        AnswerSource(a);
        AnswerModules(a, {}, {});
        AnswerDestination(b, answers, {});
    }
    // The first pass's wizard from alpha to beta, up to its preview page; then the rest.
    void ExpectFirstWizard(std::function<void()> atPreview)
    {
        AnswerServerList(a, {"alpha", "beta"});
        // The steps are captured by value: this handler runs on a later clock tick, when the
        // parameter is long gone. Run can use references because it waits for its dialog.
        prompts.ExpectDialog("PropertySheet", [this, atPreview](QDialog& dialog) {
            sheet = static_cast<CSynchronizationWizard*>(&dialog);
            dialog.show();
            QCoreApplication::processEvents();
            Choose({"beta"});
            Click(ID_WIZNEXT);
            atPreview();
            return dialog.result();
        });
    }

    CManualClock clock;
    // Becomes null when the window is deleted, which is how the tests see that it has closed.
    QPointer<CContinuousSync> window;
};

TEST_F(ContinuousSyncTest, EveryTwoSecondsAPassCountsWhenItCompletedAndATickDuringAPassStartsNothing)
{
    window = new CContinuousSync(alpha, &servers, nullptr);
    EXPECT_EQ(window->windowTitle(), "Dialog");
    EXPECT_EQ(Counter(), "0");
    // One millisecond short of the first tick. The wizard is not expected yet, so a tick that came
    // early would meet an unexpected dialog.
    clock.Advance(1999);
    ExpectFirstWizard([&] {
        // No differences page in continuous mode.
        EXPECT_EQ(ShownPageOf(*sheet), IDD_SYNC_PREVIEW);
        // The wizard lets a tick through: it starts no second pass.
        clock.Advance(2000);
        AnswerPass({});
        Click(ID_WIZFINISH);
    });
    clock.Advance(1);
    EXPECT_EQ(Counter(), "1");

    // The failed firmware brings up its text in a box and keeps the count at 1, but the remaining
    // steps still run: the checks of Unused() below would find their replies otherwise.
    AnswerPass({.firmware = "Bad image", .modules = {}});
    prompts.ExpectBox("Bad image", IDOK);
    // The next tick is due two seconds after the one the wizard let through.
    clock.Advance(4000);
    EXPECT_EQ(Counter(), "1");
    ASSERT_FALSE(window.isNull());

    AnswerPass({});
    clock.Advance(2000);
    EXPECT_EQ(Counter(), "2");
    EXPECT_TRUE(a.Unused().empty());
    EXPECT_TRUE(b.Unused().empty());

    // The timer has to be gone at once, while the window is deleted later from the event loop,
    // hence the wait.
    QTest::mouseClick(window->findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(clock.GetTimerCount(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, WaitBoundMs(5000)));
}

TEST_F(ContinuousSyncTest, AServerRemovedFromTheConsoleIsLeftOutOfTheNextTicks)
{
    window = new CContinuousSync(alpha, &servers, nullptr);
    ExpectFirstWizard([&] {
        AnswerPass({});
        Click(ID_WIZFINISH);
    });
    clock.Advance(2000);
    ASSERT_EQ(Counter(), "1");

    // Without its destination a pass copies nothing and counts nothing; so without its source.
    servers.RemoveServer("beta");
    // No replies are queued for this tick or the one after alpha's removal; the window has to stay
    // open and keep its count.
    clock.Advance(2000);
    EXPECT_EQ(Counter(), "1");
    servers.RemoveServer("alpha");
    clock.Advance(2000);
    EXPECT_EQ(Counter(), "1");
    ASSERT_FALSE(window.isNull());
    window->Exit();
}

TEST_F(ContinuousSyncTest, CancellingTheFirstWizardClosesTheWindow)
{
    window = new CContinuousSync(alpha, &servers, nullptr);
    AnswerServerList(a, {"alpha", "beta"});
    // The sheet is rejected before anything is chosen. Cancelling the first wizard has to stop the
    // timer too, or later ticks would open it again.
    prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    });
    clock.Advance(2000);
    EXPECT_EQ(clock.GetTimerCount(), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, WaitBoundMs(5000)));
}

TEST_F(SynchronizationWizardTest, APassWithAFailedStepEndsTheWizardWithTwo)
{
    CSynchronizeBrevanes sync(&servers, false, nullptr);
    const int result = Run(sync, {"alpha", "beta"}, [&] {
        Choose({"beta"});
        Click(ID_WIZNEXT);
        AnswerSource(a);
        AnswerModules(a, {}, {});
        // Any configuration number but "0" is a failure, so no integrity check is queued after it
        // and the box is expected instead.
        AnswerDestination(b, {.configuration = "14", .modules = {}}, {});
        prompts.ExpectBox("Configuration failed to install", IDOK);
        Click(ID_WIZFINISH);
    });
    // IDCANCEL is 2, the same result a cancelled wizard gives; Finished() shows that here the pass
    // did run to its end.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(sync.Finished());
}

}  // namespace

// The console program against a real brevane: a server added through the frame's command,
// connected through the login dialog, its configuration backed up, and the event log a second
// console writes shown in the right pane.
#include "BrevaneUnderTest.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "CorviskTreeCtrl.h"
#include "DialogButtons.h"
#include "EventLogListCtrlEx.h"
#include "EventLogTestPage.h"
#include "FrameConnect.h"
#include "GoldenDump.h"
#include "MainFrame.h"
#include "ScriptedPrompts.h"
#include "LeftView.h"
#include "TreeIds.h"
#include "testing/TestTime.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <fstream>

namespace {

std::function<int(QDialog&)> Type(int id, const std::string& text)
{
    return [id, text](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

std::function<int(QDialog&)> Login(const std::string& user, const std::string& password)
{
    return [user, password](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, 1119)->setText(QString::fromStdString(user));
        DialogItem<QLineEdit>(dialog, 1088)->setText(QString::fromStdString(password));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

// One server and one console program for the suite: the certificate is asked about once.
class MainFrameEndToEnd : public ::testing::Test
{
protected:
    // The frame adds the server and its tick connects it: the empty password is refused by PAM
    // and the login dialog comes again.
    static void SetUpTestSuite()
    {
        brevane = std::make_unique<CBrevaneUnderTest>();
        prompts = std::make_unique<CScriptedPrompts>();
        app = std::make_unique<CCorvisklineApp>();
        ASSERT_TRUE(app->InitInstance({}));
        ForgetSavedServers(*app);
        prompts->ExpectDialog("IDD_166", Type(1091, brevane->Address()));
        prompts->ExpectBox("SHA-256 fingerprint", IDYES);
        prompts->ExpectDialog("IDD_174", Login("root", ""));
        prompts->ExpectDialog("IDD_174", Login("root", kRootPassword));
        ASSERT_TRUE(app->GetCommands().Run(32794));
        server = app->GetServers().FindServer(brevane->Address());
        ASSERT_NE(server, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server->IsConnected(); }, WaitBoundMs(60000))) << server->LastErrorText;
        // The tree selects the server's node once its branch is built; a test that selects
        // another node starts after that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetDocument().BrevaneConfig.GetColumnCount() > 0; }, WaitBoundMs(10000)));
    }
    static void TearDownTestSuite()
    {
        app.reset();
        prompts.reset();
        brevane.reset();
    }
    void SetUp() override { ASSERT_TRUE(server && server->IsConnected()); }

    static inline std::unique_ptr<CBrevaneUnderTest> brevane;
    static inline std::unique_ptr<CScriptedPrompts> prompts;
    static inline std::unique_ptr<CCorvisklineApp> app;
    static inline CServer* server = nullptr;
};

TEST_F(MainFrameEndToEnd, TheAddedServerConnectsThroughTheLoginDialogAndIsTheDocumentsServer)
{
    EXPECT_EQ(server->User, "root");
    EXPECT_EQ(app->GetDocument().GetServer(), server);
    EXPECT_EQ(app->GetDocument().GetSelectedNode().Kind, KIND_SERVER);
    // The connected server's tables came with the connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->GetDocument().BrevaneConfig.GetColumnCount() > 0; }, WaitBoundMs(10000)));
    const CCorviskTreeCtrl& tree = app->GetMainFrame()->GetLeftPane().GetTreeCtrl();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(CTreeCtrlEx::GetItemData(tree.topLevelItem(0))->State, 3);
}

TEST_F(MainFrameEndToEnd, BackupDownloadsTheServersConfigurationDatabase)
{
    const std::string target = std::filesystem::temp_directory_path() / "e2e_backup.db";
    std::filesystem::remove(target);
    prompts->ExpectFile(target);
    ASSERT_TRUE(app->GetCommands().Run(32812));
    std::ifstream file(target, std::ios::binary);
    std::string header(15, '\0');
    file.read(header.data(), std::streamsize(header.size()));
    EXPECT_EQ(header.substr(0, 13), "Corviskline 3") << "the file does not begin with the database header";
}

TEST_F(MainFrameEndToEnd, TheEventLogTabShowsTheEventsAnotherConsoleWrote)
{
    CEventLogTestPage page("terminal", 4);
    CCorvisklineView& view = app->GetMainFrame()->GetRightPane();
    view.SetPageFor(KIND_TERMINAL, -1, &page);

    CServer writer(brevane->Address(), false);
    ASSERT_EQ(writer.Connect("root", kRootPassword), S_OK) << writer.LastErrorText;
    std::vector<std::string> inserts;
    for (int i = 0; i < 3; ++i)
        inserts.push_back("INSERT INTO EventHistory (Description, User, objecttype, objectid, Parameter) VALUES ('event " +
                          std::to_string(i) + "', 'ann', 'terminal', 7, 'e2e')");
    ASSERT_TRUE(writer.HistorySqlQueries(inserts)) << writer.LastErrorText;

    // As the tree view sets it when the terminal is selected.
    TREEITEMDATA terminal;
    terminal.SetTerminal("Press 1", 7, false, 3, false, false);
    app->GetDocument().SetSelection(terminal, nullptr);
    app->GetDocument().UpdateAllViews();
    QTabBar& tabs = view.GetTabs();
    ASSERT_EQ(tabs.count(), 5);
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(4).center());
    ASSERT_EQ(page.GetCurrentTab(), 4);

    CEventLogListCtrlEx& list = view.GetEventLogList();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.GetItemCount(), 3);
    list.OnCacheHint(0, 2);
    EXPECT_EQ(list.GetDispInfo(0, 0, LVIF_TEXT).text, "event 2");
    EXPECT_EQ(list.GetDispInfo(2, 1, LVIF_TEXT).text, "ann");

    // One more event: the change report refreshes the tab, which polls and puts it on top.
    ASSERT_TRUE(writer.HistorySqlQueries({"INSERT INTO EventHistory (Description, User, objecttype, objectid) VALUES "
                                          "('event 3', 'bob', 'terminal', 7)"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.GetItemCount() == 4; }, WaitBoundMs(10000)));
    list.OnCacheHint(0, 3);
    EXPECT_EQ(list.GetDispInfo(0, 0, LVIF_TEXT).text, "event 3");

    prompts->ExpectDialog("IDD_435", [](QDialog& dialog) {
        ExpectGolden("app", "event-details-e2e", DumpDialog(dialog));
        return 1;
    });
    const QModelIndex row = list.model()->index(1, 0);
    ASSERT_TRUE(list.isVisible());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(row).center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(row).center());
    view.SetPageFor(KIND_TERMINAL, -1, &view.GetBarePage());
    app->GetDocument().UpdateAllViews();
}

}  // namespace

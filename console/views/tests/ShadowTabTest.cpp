// The Shadow tab: who may watch a terminal and how, and the viewer against an RFB server in this
// process.
#include "TerminalFixture.h"

#include "../../controls/tests/TestVncServer.h"
#include "ConsoleSettings.h"
#include "VNCSession.h"
#include "VNCViewer.h"
#include "UserPrompts.h"
#include "VNCWindow.h"
#include "testing/TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// For the whole views test program: freed memory is filled, so that a freed viewer Qt itself
// still reads (no sanitizer sees inside Qt) fails the test rather than reading the old bytes.
extern "C" const char* __asan_default_options() { return "max_free_fill_size=4096"; }

namespace {

// The answer to a queued command: a table of one row with the new command's id. AddRows() returns
// the row that the id is written to.
std::string CommandId(int64_t id)
{
    CDataTable table;
    table.AddColumn("CommandId", 3);
    table.SetInt64(table.AddRows(1), "CommandId", id);
    return Result(table);
}

// Each test scripts a terminal through Shadow(), which also enters the tab, and then looks at the
// window, its session or the recorded calls. The tab has to be left before Shadow() is called
// again.
class ShadowTabTest : public TerminalPageTest
{
protected:
    void SetUp() override
    {
        TerminalPageTest::SetUp();
        // Both profile settings are on for all tests here, so differences in how a terminal is
        // shadowed come from the rights and the stored settings.
        WriteProfileInt("Settings", "InteractiveShadow", 1);
        WriteProfileInt("Settings", "ScaleShadow", 1);
        // Standing answers for the commands that starting and stopping a shadow queue.
        // ClearAnswers() removes these too.
        transport->AnswerContaining("execute", "InsertTerminalCommands", CommandId(60), -1);
        transport->AnswerContaining("SqlQuery", "TerminalCommands", Rows({{{"count()", "0"}}}, {{"count()", 3}}), -1);
    }
    void TearDown() override
    {
        // Runs even when the test has already left the tab, so leaving it twice has to be
        // harmless.
        page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
        TerminalPageTest::TearDown();
    }
    // Scripts the preparation's answers and enters the tab.
    void Shadow(const std::string& rights, const std::string& allow, const std::string& interactive, int64_t user,
                const std::string& address = "127.0.0.1", const std::string& port = "5900")
    {
        AnswerMac();
        // An empty address or port is answered without rows, which is how a test describes a
        // terminal that is not connected or has no port stored.
        transport->AnswerContaining("SqlQuery", "MonitorConnections",
                                    address.empty() ? NoRows() : Rows({{{"TerminalIp", address}}}, {{"TerminalIp", 1}}));
        transport->AnswerContaining("SqlQuery", "ShadowPort",
                                    port.empty() ? NoRows() : Rows({{{"Value", port}}}, {{"Value", 1}}));
        transport->AnswerContaining("SqlQuery", "UserLogin",
                                    user < 0 ? NoRows() : Rows({{{"UserId", std::to_string(user)}}}, {{"UserId", 3}}));
        // A negative user means that nobody is logged in, and then the settings are resolved by
        // TerminalProps. With a user they come from UserProps, so only the procedure expected for
        // the case gets an answer.
        transport->AnswerContaining("execute", user < 0 ? "\"TerminalProps\"" : "\"UserProps\"",
                                    Result(PropsTable({{"AllowShadow", allow}, {"AllowInteractiveShadow", interactive}})));
        transport->Answer("GetPermissions", "0 permissions=" + rights);
        transport->AnswerContaining("SqlQuery", "'Name'",
                                    Rows({{{"TerminalId", "7"}, {"Value", "G"}}, {{"TerminalId", "42"}, {"Value", "T1"}}},
                                         {{"TerminalId", 3}, {"Value", 1}}));
        // Cleared just before the tab is entered, so that ResolveInput() finds the call made by
        // this entry and not one of an earlier case.
        transport->ClearCalls();
        page.EnterTab(TerminalViewPage::kShadow, &server, &terminal);
    }
    // The input table of the procedure that resolved the shadow settings.
    CDataTable ResolveInput(const std::string& procedure) const
    {
        // The table travels as the second quoted argument of the call. If the procedure was not
        // called the table stays empty, which the caller's check of the row count catches.
        CDataTable input;
        for (const std::string& call : Filtered(transport->Calls(), {"execute(\"" + procedure + "\""}))
            input.FromBuffer(QuotedArguments(call)[1]);
        return input;
    }
    // Waits for a viewer that is really on screen and returns null when the time runs out. The
    // caller has to check for null before using it.
    CVNCViewer* WaitForViewer() const
    {
        CVNCViewer* viewer = nullptr;
        (void)QTest::qWaitFor([&] {
            // Window and session are looked up on every poll, because a restart replaces the
            // session while this waits.
            CVNCWindow* window = page.GetShadowWindow();
            viewer = window && window->GetSession() ? window->GetSession()->GetViewer() : nullptr;
            return viewer && viewer->isVisible();
        }, WaitBoundMs(10000));
        // The last poll may have found a viewer that is still hidden, so visibility is tested
        // again after a timeout.
        return viewer && viewer->isVisible() ? viewer : nullptr;
    }
};

TEST_F(ShadowTabTest, RightsAndTheTerminalsSettingsDecideHowItIsShadowed)
{
    // The permission is 2 for interactive, 1 for view only, 0 without the right and -1 when the
    // settings refuse. Interactive needs both sides: the second case has the setting but not the
    // right, the third the right but not the setting, and both end at 1. An empty message is not
    // compared.
    const struct
    {
        const char* name;
        std::string rights;
        std::string allow;
        std::string interactive;
        int64_t user;
        int permission;
        std::string message;
        std::string commandLine;
        bool ask;
        std::string mode;
    } cases[] = {
        {"interactive", R"(["Shadow", "Interactive Shadow"])", "WARN", "YES", -1, 2, "", "-autoscale 127.0.0.1:5900", false,
         "WARN"},
        {"no interactive right", R"(["Shadow"])", "WARN", "YES", -1, 1, "",
         "-viewonly -normalcursor -autoscale 127.0.0.1:5900", false, "WARN"},
        {"ask first", R"(["Shadow", "Interactive Shadow"])", "ASK", "NO", -1, 1, "Please Wait. Asking permission to shadow",
         "-viewonly -normalcursor -autoscale 127.0.0.1:5900", true, "WARN"},
        {"silent", R"(["Shadow"])", "YES", "NO", -1, 1, "", "-viewonly -normalcursor -autoscale 127.0.0.1:5900", false,
         "SILENT"},
        {"no shadow right", R"(["Interactive Shadow", "Connect"])", "YES", "YES", -1, 0,
         "You do not have permissions to shadow", "", false, "SILENT"},
        {"the logged-in user refuses", R"(["Shadow", "Interactive Shadow"])", "NO", "YES", 77, -1,
         "This terminal does not allow shadowing", "", false, "SILENT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A closed port: the viewer tries and gives up by itself.
        Shadow(c.rights, c.allow, c.interactive, c.user);
        EXPECT_EQ(page.GetShadowPermissionHeld(), c.permission);
        CVNCWindow* window = page.GetShadowWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->objectName(), "111");
        EXPECT_EQ(window->GetCommandLine(), c.commandLine);
        EXPECT_EQ(window->GetAskFirst(), c.ask);
        EXPECT_EQ(window->GetMode(), c.mode);
        if (!c.message.empty()) {
            EXPECT_EQ(window->GetMessage(), c.message);
        }
        // A session may exist only when shadowing is permitted and nobody has to be asked first.
        // In the "ask first" case the permission is 1, yet the window has to wait without a
        // session.
        EXPECT_EQ(window->GetSession() != nullptr, c.permission > 0 && !c.ask);
        // The shadow window takes the place of the list, which has to come back once the tab is
        // left.
        EXPECT_FALSE(view.GetMainList().isVisible());
        // The user's own settings when one is logged in, the terminal's otherwise.
        const CDataTable input = ResolveInput(c.user < 0 ? "TerminalProps" : "UserProps");
        // Both settings are resolved in one call, one row each. The Id is that of terminal 42, or
        // 77 in the case with a logged-in user.
        ASSERT_EQ(input.GetRowCount(), 2);
        EXPECT_EQ(input.GetInt64(0, "Id"), c.user < 0 ? 42 : c.user);
        EXPECT_EQ(input.GetString(1, "Property"), "AllowInteractiveShadow");
        // Leaving destroys the window, so the next case starts without one.
        page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
        EXPECT_EQ(page.GetShadowWindow(), nullptr);
        EXPECT_TRUE(view.GetMainList().isVisible());
    }
}

TEST_F(ShadowTabTest, NoAddressOnlyALineThatSaysSoAndNoPortNoColon)
{
    Shadow(R"(["Shadow"])", "YES", "NO", -1, "");
    ASSERT_NE(page.GetShadowWindow(), nullptr);
    EXPECT_EQ(page.GetShadowWindow()->GetMessage(), "There is no connected terminal to shadow");
    EXPECT_EQ(page.GetShadowWindow()->GetSession(), nullptr);
    // The right is held and the terminal allows shadowing, but with nothing to connect to no
    // permission is kept.
    EXPECT_EQ(page.GetShadowPermissionHeld(), 0);
    page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
    // The first half may have left answers unused, and its empty address must not be served to the
    // second.
    transport->ClearAnswers();
    Shadow(R"(["Shadow"])", "YES", "NO", -1, "127.0.0.1", "");
    ASSERT_NE(page.GetShadowWindow(), nullptr);
    EXPECT_EQ(page.GetShadowWindow()->GetCommandLine(), "-viewonly -normalcursor -autoscale 127.0.0.1");
}

TEST_F(ShadowTabTest, TheViewerShowsTheTerminalAndTakesKeysOnlyWhenInteractive)
{
    // A real server in this process with a screen of a single colour, on a port that is read back
    // from it and passed on as the terminal's stored port.
    CTestVncServer screen(64, 48, 0x3366CC);
    const std::string port = std::to_string(screen.Port());
    // View only: the keys stay here, and the options lose their interactive bit.
    Shadow(R"(["Shadow"])", "YES", "YES", -1, "127.0.0.1", port);
    CVNCViewer* viewer = WaitForViewer();
    ASSERT_NE(viewer, nullptr);
    // Scaled to the window: the picture's colour in the middle.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The middle of the picture is sampled because the scaled size depends on the window. The
        // test polls since the first frame arrives some time after the viewer is shown.
        const QImage picture = viewer->grab().toImage();
        return picture.pixel(picture.width() / 2, picture.height() / 2) == qRgb(0x33, 0x66, 0xCC);
    }, WaitBoundMs(10000)));
    // Sends every key command in the range from Ctrl-Alt-Del to Alt-Space, so a single one that
    // got through would show up in the server's keys.
    for (int key = SC_CTRL_ALT_DEL; key <= SC_ALT_SPACE; ++key) page.OnSysCommand(key, 0);
    page.OnSysCommand(SC_SHADOW_OPTIONS, 3);
    EXPECT_FALSE(viewer->IsInteractive());
    page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
    // Checked only after the tab was left, which gives the commands the whole life of the session
    // to reach the server.
    EXPECT_TRUE(screen.Keys().empty());

    // Interactive: Ctrl-Alt-Del reaches the terminal.
    Shadow(R"(["Shadow", "Interactive Shadow"])", "YES", "YES", -1, "127.0.0.1", port);
    viewer = WaitForViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->IsInteractive());
    page.OnSysCommand(SC_CTRL_ALT_DEL, 0);
    // Three keys pressed and released make six events. They cross a socket, so they are waited
    // for, and the first has to be the press of the left Ctrl key, 0xffe3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.Keys().size() >= 6; }, WaitBoundMs(5000)));
    EXPECT_EQ(screen.Keys().front(), "down 0xffe3");
    // Stopping queues "EndShadow".
    transport->ClearCalls();
    page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
    EXPECT_EQ(Filtered(transport->Calls(), {"execute(\"InsertTerminalCommands\""}).size(), 1u);
}

TEST_F(ShadowTabTest, ARestartDuringThePrintDialogWaitsAndTheViewerPrints)
{
    // The pane stays on the terminal, or leaves it once the dialog has returned (the terminal
    // deleted elsewhere meanwhile), waiting on the dialog as the restart does.
    for (const bool paneLeaves : {false, true}) {
        SCOPED_TRACE(paneLeaves ? "the pane leaves the terminal" : "the pane stays");
        CTestVncServer screen(64, 48, 0x3366CC);
        Shadow(R"(["Shadow"])", "YES", "NO", -1, "127.0.0.1", std::to_string(screen.Port()));
        CVNCWindow* window = page.GetShadowWindow();
        ASSERT_NE(WaitForViewer(), nullptr);
        // The shadow drops by itself and its restart timer brings it back.
        VNCSession* first = window->GetSession();
        // Stopping the session directly imitates a dropped connection. The viewer has to be gone
        // before the manual clock moves on, as the restart happens only on a timer tick.
        first->Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return first->GetViewer() == nullptr; }, WaitBoundMs(5000)));
        clock.Advance(2000);
        VNCSession* session = window->GetSession();
        ASSERT_NE(session, first);
        ASSERT_NE(WaitForViewer(), nullptr);

        // The restarted shadow drops too while its print dialog is open, and the restart timer ticks.
        QObject pane;
        const std::string pdf = QDir::tempPath().toStdString() + "/shadow-restart.pdf";
        // A file from an earlier pass would satisfy the size check below even if nothing was
        // printed.
        QFile::remove(QString::fromStdString(pdf));
        // The callback runs inside PrintSelf() while the dialog is open. The session is stopped,
        // its posted events are delivered and two timer ticks pass, yet the same session and its
        // viewer must remain because the print still needs them.
        prompts.ExpectPrinter(pdf, [&] {
            session->Stop();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !session->IsRunning(); }, WaitBoundMs(5000)));
            QCoreApplication::sendPostedEvents();
            clock.Advance(2000);
            clock.Advance(2000);
            EXPECT_EQ(window->GetSession(), session) << "a new session while the dialog is open";
            EXPECT_NE(session->GetViewer(), nullptr);
            // Only scheduled here: leaving at once would destroy the viewer while the dialog is
            // still using it. The local pane object is the context of the deferred call.
            if (paneLeaves) AfterPrompts(pane, [&] { page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal); });
            // From here on only calls made after the dialog count, so a StartShadow queued later
            // can be told from earlier ones.
            transport->ClearCalls();
        });
        EXPECT_EQ(page.PrintSelf(), 0);
        EXPECT_GT(QFileInfo(QString::fromStdString(pdf)).size(), 0);
        if (paneLeaves) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page.GetShadowWindow() == nullptr; }, WaitBoundMs(5000)));
            // A restart still waiting in the event queue gets its chance to run before the calls
            // are checked.
            QCoreApplication::sendPostedEvents();
            EXPECT_TRUE(Filtered(transport->Calls(), {"execute(\"InsertTerminalCommands\""}).empty())
                << "no StartShadow for a terminal the pane has left";
            continue;
        }
        // Once the dialog has returned the shadow starts again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->GetSession() != session; }, WaitBoundMs(5000)));
        EXPECT_NE(WaitForViewer(), nullptr);
        page.LeaveTab(TerminalViewPage::kShadow, &server, &terminal);
    }
}

TEST_F(ShadowTabTest, AnotherTerminalOrLeavingThePageEndsTheShadowOnConfiguration)
{
    Shadow(R"(["Shadow"])", "YES", "NO", -1);
    // Shadow() entered the tab directly; selecting it makes it the current tab, which
    // RefreshCurrentTab() and LeaveCurrentTab() act on.
    page.SelectTab(TerminalViewPage::kShadow, &server, &terminal);
    ASSERT_NE(page.GetShadowWindow(), nullptr);
    // Terminal 43 instead of 42. The answers that follow are for the Configuration tab, which the
    // page falls back to when the terminal changes.
    TREEITEMDATA other;
    other.SetTerminal("T2", 43, false, 3, false, false);
    AnswerMac();
    transport->AnswerContaining("execute", "\"TerminalProps\"", Result(PropsTable({})));
    transport->Answer("SqlQuery", NoRows(), 3);
    // A shadow must not carry over to another terminal, so the refresh ends it and shows the new
    // terminal's configuration.
    page.RefreshCurrentTab(&server, &other);
    EXPECT_EQ(page.GetCurrentTab(), TerminalViewPage::kConfiguration);
    EXPECT_EQ(page.GetShadowWindow(), nullptr);
    EXPECT_EQ(page.GetShownObjectId(), 43);

    transport->ClearAnswers();
    Shadow(R"(["Shadow"])", "YES", "NO", -1);
    page.SelectTab(TerminalViewPage::kShadow, &server, &terminal);
    // Leaving the page has the same effect without a new terminal: the shadow ends, and the page
    // will open on Configuration next time.
    page.LeaveCurrentTab(&server, &terminal);
    EXPECT_EQ(page.GetCurrentTab(), TerminalViewPage::kConfiguration);
    EXPECT_EQ(page.GetShadowWindow(), nullptr);
}

}  // namespace

/*
 * Checks the layer between the console's code and Qt, from timers and cross-thread posts to
 * prompts, address entry, settings and text conversion. Timer tests step a manual clock instead of
 * waiting. Posted messages go through a target that a receiver joins on construction and leaves on
 * destruction. Real modal boxes block their caller, so those tests queue a callback first, which
 * looks at the box and answers it from inside the nested event loop.
 */
#include "CommandTable.h"
#include "ConsoleSettings.h"
#include "QtColors.h"
#include "CoreIds.h"
#include "IPAddressCtrl.h"
#include "ManualClock.h"
#include "PostTarget.h"
#include "ScriptedPrompts.h"
#include "TimerHost.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

// Stores each tick with the clock's reading at that moment, so order and due times can be checked
// even when one Advance covers several ticks.
class CountingTimers final : public CTimerHost
{
public:
    std::vector<std::pair<int, uint32_t>> ticks;

protected:
    void OnTimer(int id) override { ticks.emplace_back(id, ConsoleClock().GetTickCount()); }
};

TEST(TimerHostTest, SettingARunningIdReplacesItAndTheHostStopsItsTimers)
{
    CManualClock clock;
    const uint32_t start = clock.GetTickCount();
    {
        CountingTimers host;
        host.SetTimer(1, 100);
        host.SetTimer(2, 250);
        clock.Advance(50);
        host.SetTimer(1, 300);
        // The clock goes from 50 to 350: timer 2 comes at 250, and timer 1, restarted at 50 with
        // 300, comes at 350. Its first due time of 100 lies in this stretch too but must leave no
        // tick.
        clock.Advance(300);
        EXPECT_EQ(host.ticks, (std::vector<std::pair<int, uint32_t>>{{2, start + 250}, {1, start + 350}}));
        host.KillTimer(2);
        EXPECT_FALSE(host.HasTimer(2));
        // Timer 1 repeats, so it is still registered after its tick; the host's destructor takes
        // it off at the end of this block.
        EXPECT_EQ(clock.GetTimerCount(), 1u);
    }
    EXPECT_EQ(clock.GetTimerCount(), 0u);
}

// Is the target's receiver for exactly its own lifetime, so the target, held by reference, must
// outlive it. Clear() runs in this destructor so that the target lets go while the QObject part is
// still intact.
class Receiver final : public QObject
{
public:
    explicit Receiver(CPostTarget& target) : m_target(target) { m_target.Set(this); }
    ~Receiver() override { m_target.Clear(); }
    std::vector<std::string> seen;

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* message = AsPostedMessage(event))
            seen.push_back(std::to_string(message->Number()) + ":" + message->server +
                           (message->rows ? ":rows" + std::to_string(message->rows->GetRowCount()) : ""));
    }

private:
    CPostTarget& m_target;
};

std::unique_ptr<CPostedMessage> Message(int number, const std::string& server)
{
    auto message = std::make_unique<CPostedMessage>(number);
    message->server = server;
    message->rows = std::make_unique<CDataTable>();
    message->rows->AddColumn("table", 1);
    message->rows->AddRows(2);
    return message;
}

// Payloads that are never delivered must be freed: the sanitizer's leak check sees any that are not.
TEST(PostTargetTest, PostsReachTheReceiverAndAreFreedWhenItIsGone)
{
    CPostTarget target;
    EXPECT_FALSE(target.Post(Message(MSG_SERVER_CONNECTED, "never")));
    {
        Receiver receiver(target);
        EXPECT_TRUE(target.Exists());
        EXPECT_TRUE(target.Post(Message(MSG_TABLE_CHANGED, "alpha")));
        QCoreApplication::sendPostedEvents(&receiver);
        EXPECT_EQ(receiver.seen, std::vector<std::string>{"1132:alpha:rows2"});
        // Queued, then the receiver goes before the loop runs.
        EXPECT_TRUE(target.Post(Message(MSG_REFRESH_TREE, "queued")));
    }
    EXPECT_FALSE(target.Exists());
    EXPECT_FALSE(target.Post(Message(MSG_SERVER_DISCONNECTED, "late")));
    // Qt drops an object's pending events when the object is destroyed, so this call should find
    // nothing left for the dead receiver.
    QCoreApplication::sendPostedEvents();
}

TEST(PostTargetThreadTest, OtherThreadsPostWhileTheReceiverComesAndGoes)
{
    CPostTarget target;
    std::atomic<bool> stop = false;
    std::atomic<int> posted = 0;
    std::thread poster([&] {
        while (!stop) posted += target.Post(Message(MSG_TABLE_CHANGED, "x")) ? 1 : 0;
    });
    size_t delivered = 0;
    for (int round = 0; round < 20; ++round) {
        Receiver receiver(target);
        // customEvent runs on this thread, inside the wait's event loop, so seen needs no lock and
        // can be read once the wait ends.
        QTest::qWait(2);
        delivered += receiver.seen.size();
    }
    stop = true;
    // Join before reading posted: a message can be delivered before the poster has added it to the
    // count.
    poster.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(delivered, size_t(posted.load()));
}

TEST(CommandTableTest, TheStateFunctionRunsFirstAndADisabledCommandDoesNotRun)
{
    CCommandTable commands;
    std::vector<std::string> calls;
    bool enabled = false;
    commands.Add(32771, "&Refresh", [&] { calls.push_back("handler"); }, [&] {
        calls.push_back("state");
        return CCommandState{enabled, true};
    });
    EXPECT_FALSE(commands.Run(32771));
    EXPECT_EQ(calls, std::vector<std::string>{"state"});
    enabled = true;
    EXPECT_TRUE(commands.Run(32771));
    EXPECT_EQ(calls, (std::vector<std::string>{"state", "state", "handler"}));
    EXPECT_TRUE(commands.Find(32771)->isChecked());
    EXPECT_EQ(commands.Find(32771)->objectName(), "32771");
    EXPECT_FALSE(commands.Run(1));

    // Opening a menu brings every state up to date.
    QMenu menu;
    menu.addAction(commands.Find(32771));
    commands.Watch(menu);
    enabled = false;
    emit menu.aboutToShow();
    EXPECT_FALSE(commands.Find(32771)->isEnabled());
    // The menu's own trigger goes through the state function as well.
    enabled = true;
    // The last opening left the action disabled, and Qt ignores trigger() on a disabled action, so
    // the menu has to open again first.
    emit menu.aboutToShow();
    commands.Find(32771)->trigger();
    EXPECT_EQ(calls.back(), "handler");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "handler"), 2);
}

TEST(ScriptedPromptsTest, AnUnexpectedOrMissingPromptFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedPrompts prompts;
            UserPrompts().MessageBox("Surprise", "Corviskline", MB_OK);
        },
        "unexpected box: Corviskline|Surprise");
    // The complaint comes when the script object is destroyed with an expected box unused, so the
    // end of the block is part of the test.
    EXPECT_NONFATAL_FAILURE(
        {
            CScriptedPrompts prompts;
            prompts.ExpectBox("permission", IDOK);
        },
        "never came");
    CScriptedPrompts prompts;
    // The expected text is only a part of the box's text. The scripted answer comes back as it is:
    // IDYES, although an MB_OK box offers no Yes.
    prompts.ExpectBox("permission", IDYES);
    EXPECT_EQ(UserPrompts().MessageBox("You do not have permission to perform this action.", "Corviskline Server Error", MB_OK),
              IDYES);
    EXPECT_EQ(prompts.Boxes(), std::vector<std::string>{"Corviskline Server Error|You do not have permission to perform this action."});
}

// Qt's own box: the named button is its default, and Return answers with it.
TEST(UserPromptsTest, TheBoxMakesTheNamedButtonTheDefault)
{
    // Each row gives a style, the button that must be the default and the answer Return then
    // yields. The last row names a third button in a box of two, and the default falls back to the
    // first, Yes.
    const struct
    {
        unsigned style;
        QMessageBox::StandardButton button;
        int answer;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_YESNO, QMessageBox::Yes, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, QMessageBox::Cancel, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, QMessageBox::Yes, IDYES},
    };
    for (const auto& c : cases) {
        QMessageBox::StandardButton shown = QMessageBox::NoButton;
        // Queued before the call because MessageBox blocks until the box is answered; the box's
        // own event loop then runs the callback.
        QTimer::singleShot(0, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(UserPrompts().MessageBox("Delete?", "Corviskline", c.style), c.answer) << std::hex << c.style;
        EXPECT_EQ(shown, c.button) << std::hex << c.style;
    }
}

// Qt's own boxes and parentless dialogs belong to the console's window and open over it, not
// mid-screen where a second console or another screen may be.
TEST(UserPromptsTest, BoxesAndDialogsOpenOverTheConsoleWindow)
{
    QMainWindow frame;
    frame.setGeometry(40, 60, 500, 400);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QWidget* boxParent = nullptr;
    QTimer::singleShot(0, [&boxParent] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        boxParent = box->parentWidget();
        QTest::keyClick(box, Qt::Key_Return);
    });
    UserPrompts().MessageBox("Unable to Lock Terminal \n", "Corviskline", MB_OK);
    EXPECT_EQ(boxParent, &frame);

    QDialog dialog;
    dialog.resize(200, 100);
    QRect shownAt;
    // The geometry has to be read while the dialog is open; reject() then ends RunDialog.
    QTimer::singleShot(0, [&dialog, &shownAt] {
        shownAt = dialog.geometry();
        dialog.reject();
    });
    UserPrompts().RunDialog(dialog);
    EXPECT_EQ(dialog.parentWidget(), nullptr) << "the dialog is not handed to the frame";
    // A widget has a window handle only once its native window exists, and the next line
    // dereferences it. The tie to the frame is the native transient parent, not a widget parent.
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->transientParent(), frame.windowHandle());
    EXPECT_TRUE(frame.geometry().contains(shownAt.center())) << shownAt.x() << "," << shownAt.y();
}

}  // namespace

namespace {

// An address typed as people type it, dots and all, fills the four fields, over an address
// shown before too: three digits move on and the dot after them does not move again.
TEST(IPAddressCtrlTest, AnAddressTypedWholeFillsTheFourFields)
{
    // With overOld the control starts from 1.2.3.4. In 1..2.3.4 the second dot meets a field that
    // is still empty and does not skip it, so the 2 lands in the second field.
    const struct
    {
        const char* typed;
        bool overOld;
        std::array<int, 4> fields;
    } cases[] = {
        {"127.0.0.10", false, {127, 0, 0, 10}},      {"192.168.100.200", false, {192, 168, 100, 200}},
        {"10.1.2.3", false, {10, 1, 2, 3}},          {"192.168.100.200", true, {192, 168, 100, 200}},
        {"10.20.30.40", true, {10, 20, 30, 40}},     {"1..2.3.4", false, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CIPAddressCtrl address;
        if (c.overOld) address.SetAddress(1, 2, 3, 4);
        address.show();
        address.Field(0)->setFocus();
        address.Field(0)->selectAll();
        // The focus widget is looked up again for each key, so typing follows the control from
        // field to field. Only the first field is selected by the test; the later ones must
        // replace their old digit by themselves.
        for (const char key : std::string(c.typed)) QTest::keyClick(address.focusWidget(), key);
        uint8_t a = 0, b = 0, d = 0, e = 0;
        EXPECT_EQ(address.GetAddress(a, b, d, e), 4);
        EXPECT_EQ((std::array<int, 4>{a, b, d, e}), c.fields);
    }
}

TEST(ConsoleSettingsTest, SectionsAreGroupsInTheUsersOwnSettings)
{
    // Holds only while nothing has stored this value, so the run needs a fresh settings folder.
    EXPECT_EQ(GetProfileInt("Settings", "ShowOnlyConnected", 0), 0);
    WriteProfileInt("Settings", "ShowOnlyConnected", 1);
    WriteProfileString("", "ServerList", "alpha,beta,");
    EXPECT_EQ(GetProfileInt("Settings", "ShowOnlyConnected", 0), 1);
    EXPECT_EQ(GetProfileString("", "ServerList", ""), "alpha,beta,");
    EXPECT_EQ(GetProfileString("Startup", "Missing", "default"), "default");
    // In the private folder of the test run, never the user's own.
    const QSettings settings("Halvorix", "Corviskline");
    EXPECT_TRUE(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_EQ(settings.value("Settings/ShowOnlyConnected").toInt(), 1);
}

TEST(QtTextTest, ColoursAndTextsCrossIntoQt)
{
    EXPECT_EQ(ToQColor(RGB(0x12, 0x34, 0x56)), QColor(0x12, 0x34, 0x56));
    // A colour value keeps red in its lowest byte and blue in its third, so 0x400000 is blue 0x40
    // with no red.
    EXPECT_EQ(ToQColor(0x400000), QColor(0, 0, 0x40));
    // The literal is split because f is a hex digit and would be read as part of the escape before
    // it.
    EXPECT_EQ(FromQ(ToQ("Pr\xc3\xbc" "fstand")), "Pr\xc3\xbc" "fstand");
    // The last letter takes two bytes. A limit of 3 falls between them, so the cut goes back to
    // ab; a limit of 4 takes it whole.
    EXPECT_EQ(CutUtf8("ab\xc3\xbc", 3), "ab");
    EXPECT_EQ(CutUtf8("ab\xc3\xbc", 4), "ab\xc3\xbc");
    // The size is given in tenths of a point: 85 makes 8.5.
    EXPECT_DOUBLE_EQ(PointFont("DejaVu Sans", 85).pointSizeF(), 8.5);
}

}  // namespace

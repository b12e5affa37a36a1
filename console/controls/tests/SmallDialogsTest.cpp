/*
 * Drives the small dialogs of the console without a user and checks what they hand back to their
 * callers. A test first queues a handler for a dialog number, then calls DoModal or the function
 * that opens the dialog; the handler runs while the dialog is open, fills in its controls and
 * returns the result of a click. Boxes and file choices are queued the same way and must be in
 * place before the click that opens them. Dialogs that ask the server get their tables from a
 * scripted transport, and the look of the dialogs is compared with stored golden dumps.
 */
#include "BrowseLinkedApp.h"
#include "CheckUserDlg.h"
#include "CreateTestTerminals.h"
#include "DataTable.h"
#include "DialogButtons.h"
#include "EventLogDetails.h"
#include "FileList.h"
#include "GetDriveLetter.h"
#include "GetString.h"
#include "GoldenDump.h"
#include "LoginInfoDialog.h"
#include "ManualClock.h"
#include "RemoteControlOptions.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "SendTerminalMsgDlg.h"
#include "Server.h"

#include <QComboBox>
#include <QTest>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The control must exist with this id and type, since the pointer is used unchecked.
QLineEdit& Edit(QDialog& dialog, int id) { return *DialogItem<QLineEdit>(dialog, id); }

// Clicks the button and gives the dialog's result: 0 while it stays open.
int Click(QDialog& dialog, int id)
{
    // Clearing the result first keeps one from an earlier click from being read. Button 1 gives
    // IDOK and button 2 IDCANCEL, so 0 can only mean that the click was refused.
    dialog.setResult(0);
    DialogItem<QPushButton>(dialog, id)->click();
    return dialog.result();
}

// Gives the quoted form of a table that a scripted reply carries after "result=".
std::string Stream(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return QuoteText(bytes);
}

// Holds what the tests share; those that need a server connect their own through the factory.
class SmallDialogsTest : public ::testing::Test
{
protected:
    CManualClock clock;
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
};

TEST_F(SmallDialogsTest, PromptsForTextsAndNumbers)
{
    // The string is both the input and the output. Cancel must leave it alone although other text
    // was typed; OK replaces it.
    std::string result = "kept";
    prompts.ExpectDialog("IDD_166", [](QDialog& dialog) {
        ExpectGolden("controls", "GetString.txt", DumpDialog(dialog));
        Edit(dialog, 1091).setText("typed");
        return Click(dialog, 2);
    });
    EXPECT_EQ(CGetString("Rename", "New name:", result).DoModal(), IDCANCEL);
    EXPECT_EQ(result, "kept");
    prompts.ExpectDialog("IDD_166", [](QDialog& dialog) {
        Edit(dialog, 1091).setText("Press 4");
        return Click(dialog, 1);
    });
    EXPECT_EQ(CGetString("Rename", "New name:", result).DoModal(), IDOK);
    EXPECT_EQ(result, "Press 4");

    CGetDriveLetter drive;
    drive.prompt = "Enter the local drive letter for the Linked Application";
    drive.value = "c";
    prompts.ExpectDialog("IDD_356", [](QDialog& dialog) {
        ExpectGolden("controls", "GetDriveLetter.txt", DumpDialog(dialog));
        Edit(dialog, 1340).setText("x");
        return Click(dialog, 1);
    });
    EXPECT_EQ(drive.DoModal(), IDOK);
    EXPECT_EQ(drive.value, "x");

    // A count too large for an int keeps the dialog open.
    CCreateTestTerminals count;
    // The handler captures the prompts because it has to queue a further box while its own dialog
    // is open.
    prompts.ExpectDialog("IDD_392", [&](QDialog& dialog) {
        ExpectGolden("controls", "CreateTestTerminals.txt", DumpDialog(dialog));
        // The largest int is 2147483647, so this number has only digits and still cannot be
        // stored.
        Edit(dialog, 1425).setText("99999999999");
        prompts.ExpectBox("Please enter an integer.", IDOK);
        EXPECT_EQ(Click(dialog, 1), 0);
        // Digits only.
        Edit(dialog, 1425).clear();
        // Sent as key presses, so the field can filter them one by one: the "a" is dropped and
        // "42" remains.
        QTest::keyClicks(&Edit(dialog, 1425), "4a2");
        EXPECT_EQ(Edit(dialog, 1425).text(), "42");
        return Click(dialog, 1);
    });
    EXPECT_EQ(count.DoModal(), IDOK);
    EXPECT_EQ(count.count, 42);
}

TEST_F(SmallDialogsTest, TheLoginPromptMasksThePasswordAndCancelClearsBoth)
{
    CLoginInfoDialog login("plant-a");
    prompts.ExpectDialog("IDD_174", [](QDialog& dialog) {
        ExpectGolden("controls", "LoginInfoDialog.txt", DumpDialog(dialog));
        EXPECT_EQ(Edit(dialog, 1088).echoMode(), QLineEdit::Password);
        Edit(dialog, 1119).setText("PLANT\\admin");
        Edit(dialog, 1088).setText("secret");
        return Click(dialog, 1);
    });
    EXPECT_EQ(login.DoModal(), IDOK);
    EXPECT_EQ(login.userName, "PLANT\\admin");
    EXPECT_EQ(login.password, "secret");
    // The same object is opened a second time, so the name and password from the first round are
    // there to be cleared.
    prompts.ExpectDialog("IDD_174", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Login Info for plant-a");
        Edit(dialog, 1119).setText("other");
        return Click(dialog, 2);
    });
    EXPECT_EQ(login.DoModal(), IDCANCEL);
    EXPECT_EQ(login.userName, "");
    EXPECT_EQ(login.password, "");
}

TEST_F(SmallDialogsTest, AMessageEndsEveryLineWithALineFeed)
{
    // A missing line feed is added at the end, but an empty text stays empty and does not become a
    // single line feed.
    struct
    {
        const char* typed;
        const char* text;
    } cases[] = {{"", ""}, {"Shift ends", "Shift ends\n"}, {"Line 1\nLine 2", "Line 1\nLine 2\n"}};
    for (const auto& c : cases) {
        CSendTerminalMsgDlg message;
        prompts.ExpectDialog("IDD_403", [&](QDialog& dialog) {
            // The dump is taken only for the empty text, when the dialog still looks as it does on
            // opening.
            if (!*c.typed) ExpectGolden("controls", "SendTerminalMsgDlg.txt", DumpDialog(dialog));
            DialogItem<QPlainTextEdit>(dialog, 1460)->setPlainText(c.typed);
            return Click(dialog, 1);
        });
        EXPECT_EQ(message.DoModal(), IDOK);
        EXPECT_EQ(message.messageTitle, "Message From Corviskline");
        EXPECT_EQ(message.messageText, c.text);
    }
}

TEST_F(SmallDialogsTest, EventDetailsShowTheRecord)
{
    // The time zone is fixed before the dialog shows the time, so the golden dump does not depend
    // on the machine. tzset makes the C library read the variable again.
    setenv("TZ", "UTC", 1);
    tzset();
    CEventLogDetails details;
    // The tags put into the golden dump how the dialog treats markup in a description.
    details.description = "Terminal <b>Press 4</b> rebooted";
    details.user = "root";
    details.eventType = "Information";
    details.dateTime = 1700000000;
    details.source = "Press 4";
    details.sourceType = "Terminal";
    prompts.ExpectDialog("IDD_435", [](QDialog& dialog) {
        ExpectGolden("controls", "EventLogDetails.txt", DumpDialog(dialog));
        return Click(dialog, 1);
    });
    EXPECT_EQ(details.DoModal(), IDOK);
}

TEST_F(SmallDialogsTest, RemoteControlSizesAreCheckedInCustomMode)
{
    // The limits themselves are allowed: 300 passes and 299 asks, 1900 x 1200 passes and one more
    // in either direction is refused. The small size is only a question, so Yes closes the dialog
    // and No keeps it open; too large a size or a number beyond int leaves no choice.
    struct
    {
        const char* width;
        const char* height;
        std::vector<std::pair<std::string, int>> boxes;
        bool closes;
    } cases[] = {
        {"300", "300", {}, true},
        {"299", "600", {{"unusually small size", IDYES}}, true},
        {"299", "600", {{"unusually small size", IDNO}}, false},
        {"1900", "1200", {}, true},
        {"1901", "1200", {{"size too large", IDOK}}, false},
        {"1900", "1201", {{"size too large", IDOK}}, false},
        {"99999999999", "600", {{"Please enter an integer.", IDOK}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + "x" + c.height);
        CRemoteControlOptions options;
        options.customMode = true;
        prompts.ExpectDialog("IDD_358", [&](QDialog& dialog) {
            EXPECT_TRUE(Edit(dialog, 1355).isEnabled());
            Edit(dialog, 1355).setText(c.width);
            Edit(dialog, 1356).setText(c.height);
            for (const auto& [text, answer] : c.boxes) prompts.ExpectBox(text, answer);
            const int result = Click(dialog, 1);
            EXPECT_EQ(result, c.closes ? IDOK : 0);
            // A dialog that refused its input is still open, and Cancel ends it so that DoModal
            // can return.
            return c.closes ? result : Click(dialog, 2);
        });
        options.DoModal();
        if (c.closes) {
            // Only sizes that were accepted get here, so atoi does not meet the number that is too
            // large for an int.
            EXPECT_EQ(options.width, std::atoi(c.width));
            EXPECT_EQ(options.height, std::atoi(c.height));
            EXPECT_TRUE(options.customMode);
        }
    }
}

TEST_F(SmallDialogsTest, RemoteControlPresetsFullScreenAndUnmatchedValues)
{
    CRemoteControlOptions options;
    // Only the width is set, and it is enough to find the entry: the list keeps the width as the
    // data of each mode.
    options.width = 1024;
    options.colorDepth = 15;
    options.autoLogin = true;
    prompts.ExpectDialog("IDD_358", [](QDialog& dialog) {
        ExpectGolden("controls", "RemoteControlOptions.txt", DumpDialog(dialog));
        auto& mode = *DialogItem<QComboBox>(dialog, 1353);
        EXPECT_EQ(mode.currentData().toInt(), 1024);
        // The entry with the data -2 is the custom size, the one that unlocks the size fields; a
        // preset locks them again.
        mode.setCurrentIndex(mode.findData(-2));
        EXPECT_TRUE(Edit(dialog, 1355).isEnabled());
        mode.setCurrentIndex(mode.findData(1600));
        EXPECT_FALSE(Edit(dialog, 1355).isEnabled());
        return Click(dialog, 1);
    });
    ASSERT_EQ(options.DoModal(), IDOK);
    EXPECT_EQ(options.width, 1600);
    // The height comes from the chosen preset, as the test sets none.
    EXPECT_EQ(options.height, 1200);
    EXPECT_FALSE(options.fullScreen);
    EXPECT_EQ(options.colorDepth, 15);
    EXPECT_TRUE(options.autoLogin);

    // A width no entry has and a depth no entry has: full screen and -1.
    options.width = 1366;
    options.colorDepth = 24;
    prompts.ExpectDialog("IDD_358", [](QDialog& dialog) {
        // An index of -1 means that the box has no selection. Closing with OK in this state stores
        // neither 1366 nor 24: the sizes become 0 and the depth -1.
        EXPECT_EQ(DialogItem<QComboBox>(dialog, 1353)->currentIndex(), -1);
        EXPECT_EQ(DialogItem<QComboBox>(dialog, 1354)->currentIndex(), -1);
        return Click(dialog, 1);
    });
    ASSERT_EQ(options.DoModal(), IDOK);
    EXPECT_TRUE(options.fullScreen);
    EXPECT_FALSE(options.customMode);
    EXPECT_EQ(options.width, 0);
    EXPECT_EQ(options.height, 0);
    EXPECT_EQ(options.colorDepth, -1);
}

TEST_F(SmallDialogsTest, ANetworkPathOfALinkedAppMovesToALocalDrive)
{
    // A share that names a drive, "c$" or "d:", is replaced by the local drive, whatever letter it
    // had: "d:" becomes "c:". Any other share stays as a folder below the drive. Without a share
    // the drive is simply put in front of the whole path.
    struct
    {
        const char* path;
        const char* local;
    } cases[] = {
        {"\\\\server\\c$\\dir\\app.exe", "c:\\dir\\app.exe"},
        {"\\\\server\\d:\\app.exe", "c:\\app.exe"},
        {"\\\\server\\apps\\app.exe", "c:\\apps\\app.exe"},
        {"\\\\server\\apps", "c:\\apps"},
        {"\\\\server", "c:\\\\server"},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalDrivePath(c.path, "c"), c.local) << c.path;

    // The quotes around the old path decide: no question for a drive letter is queued here, as
    // none is asked.
    std::string path = "\"/opt/old/app\"";
    prompts.ExpectFile("\\\\server\\apps\\app.exe");
    EXPECT_EQ(CBrowseLinkedApp(path).DoModal(), IDOK);
    // Quoted: the quotes come back and the network form stays.
    EXPECT_EQ(path, "\"\\\\server\\apps\\app.exe\"");

    // Without quotes the drive letter is asked for, and the "e" typed there wins over the "c$" in
    // the chosen path.
    path = "/opt/old/app";
    prompts.ExpectFile("\\\\server\\c$\\dir\\app.exe");
    prompts.ExpectDialog("IDD_356", [](QDialog& dialog) {
        Edit(dialog, 1340).setText("e");
        return Click(dialog, 1);
    });
    EXPECT_EQ(CBrowseLinkedApp(path).DoModal(), IDOK);
    EXPECT_EQ(path, "e:\\dir\\app.exe");

    // No file stands for a cancelled file dialog, which must leave the path from the previous step
    // unchanged.
    prompts.ExpectFile(std::nullopt);
    EXPECT_EQ(CBrowseLinkedApp(path).DoModal(), IDCANCEL);
    EXPECT_EQ(path, "e:\\dir\\app.exe");
}

TEST_F(SmallDialogsTest, ValidatedLoginsGetTheServersAnswerRowByRow)
{
    CServer server("alpha", false);
    CScriptedTransport& transport = ConnectScripted(server, factory);
    CDataTable logins;
    for (const char* column : {"domain", "user"}) logins.AddColumn(column, 1);
    logins.AddRows(2);
    // The dialog works on the caller's table through a pointer and writes the answer into it,
    // which is why the "Error" column can be read from logins at the end.
    CCheckUserDlg check;
    check.credentials = &logins;
    check.server = &server;
    // No password column: no call.
    EXPECT_FALSE(check.Validate());
    EXPECT_TRUE(transport.Calls().empty());

    logins.AddColumn("password", 1);
    logins.SetString(0, "user", "root");
    logins.SetString(1, "user", "nobody");
    CDataTable answer;
    answer.AddColumn("Result", 1);
    answer.AddColumn("Error", 1);
    // One row more than there are logins. The surplus must be ignored: the list and the table both
    // stay at two rows.
    answer.AddRows(3);
    answer.SetString(0, "Result", "valid");
    answer.SetString(1, "Result", "invalid");
    answer.SetString(1, "Error", "Authentication failure");
    answer.SetString(2, "Result", "valid");
    // Two replies, because the list is already filled when the handler runs and the handler then
    // presses button 1015.
    transport.Answer("execute", "0 result=" + Stream(answer), 2);
    prompts.ExpectDialog("IDD_440", [](QDialog& dialog) {
        ExpectGolden("controls", "CheckUserDlg.txt", DumpDialog(dialog));
        auto& list = *DialogItem<QTreeWidget>(dialog, 1504);
        EXPECT_EQ(list.topLevelItemCount(), 2);
        EXPECT_EQ(list.topLevelItem(1)->text(2), "invalid");
        EXPECT_EQ(list.topLevelItem(1)->data(0, Qt::UserRole).toInt(), 1);
        Click(dialog, 1015);
        return Click(dialog, 1);
    });
    EXPECT_EQ(check.DoModal(), IDOK);
    EXPECT_EQ(logins.GetRowCount(), 2);
    EXPECT_EQ(logins.GetString(1, "Error"), "Authentication failure");
    EXPECT_TRUE(transport.Calls().at(0).starts_with("execute(\"ValidateWindowsCredentials\""));
}

TEST_F(SmallDialogsTest, TheFileListOffersTheServersFiles)
{
    CServer server("alpha", false);
    CScriptedTransport& transport = ConnectScripted(server, factory);
    CDataTable files;
    files.AddColumn("File", 1);
    files.AddRows(2);
    files.SetString(0, "File", "firmware.vyx");
    files.SetString(1, "File", "<i>notes</i>.txt");
    // The reply serves two calls, since GetFile fetches the list each time it is called.
    transport.Answer("execute(\"FileList\", \"\")", "0 result=" + Stream(files), 2);
    prompts.ExpectDialog("IDD_171", [](QDialog& dialog) {
        ExpectGolden("controls", "FileList.txt", DumpDialog(dialog));
        auto& list = *DialogItem<QListWidget>(dialog, 1011);
        // The first file is selected from the start; the handler moves to the second, whose name
        // must come back with its tags unchanged.
        EXPECT_EQ(list.currentRow(), 0);
        list.setCurrentRow(1);
        return Click(dialog, 1);
    });
    FileList chooser(&server);
    EXPECT_EQ(chooser.GetFile(), "<i>notes</i>.txt");
    prompts.ExpectDialog("IDD_171", [](QDialog& dialog) {
        auto& list = *DialogItem<QListWidget>(dialog, 1011);
        // The signal is raised directly instead of by mouse. It must close the dialog by itself,
        // so the result is read without a click.
        emit list.itemDoubleClicked(list.item(0));
        return dialog.result();
    });
    EXPECT_EQ(chooser.GetFile(), "firmware.vyx");

    // A success without a table gives an empty list, and OK with nothing selected returns an empty
    // name.
    transport.Answer("execute", "0");
    prompts.ExpectDialog("IDD_171", [](QDialog& dialog) { return Click(dialog, 1); });
    EXPECT_EQ(chooser.GetFile(), "");
}

}  // namespace

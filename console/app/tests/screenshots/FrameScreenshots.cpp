// Pictures for review: the main frame connected to a real brevane showing a terminal's event
// log, and the About, Options and Connect Options dialogs, saved under build/console/screenshots/.
#include "BrevaneUnderTest.h"
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "DialogButtons.h"
#include "EventLogListCtrlEx.h"
#include "EventLogTestPage.h"
#include "FrameConnect.h"
#include "MainFrame.h"
#include "Screenshot.h"
#include "ScriptedPrompts.h"
#include "TimeEx.h"
#include "TreeIds.h"
#include "testing/TestTime.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills a single field and clicks button 1, handing back the dialog's own result so that a refused
// entry is not reported as accepted.
std::function<int(QDialog&)> Type(int id, const std::string& text)
{
    return [id, text](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, id)->setText(QString::fromStdString(text));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

std::function<int(QDialog&)> Picture(const char* name)
{
    // Only the pointer is captured, so the name has to outlive the dialog; the callers pass string
    // literals. No button is clicked, which leaves the dialog pictured as it opened.
    return [name](QDialog& dialog) {
        SaveScreenshot(dialog, name);
        return 2;
    };
}

TEST(FrameScreenshots, ConnectedFrameWithTheEventLogAndTheFramesDialogs)
{
    CBrevaneUnderTest brevane;
    CScriptedPrompts prompts;
    CCorvisklineApp app;
    ASSERT_TRUE(app.InitInstance({}));
    ForgetSavedServers(app);
    CMainFrame& frame = *app.GetMainFrame();
    frame.resize(1100, 640);
    // The prompts follow the order of connecting: the address, the certificate, then the logon.
    // They are queued before the command that starts it.
    prompts.ExpectDialog("IDD_166", Type(1091, brevane.Address()));
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    prompts.ExpectDialog("IDD_174", [](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, 1119)->setText("root");
        DialogItem<QLineEdit>(dialog, 1088)->setText(kRootPassword);
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    });
    ASSERT_TRUE(app.GetCommands().Run(32794));
    CServer* server = app.GetServers().FindServer(brevane.Address());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->IsConnected(); }, WaitBoundMs(60000))) << server->LastErrorText;

    const char* events[] = {"Terminal booted", "Terminal connected to display server TS1", "Configuration changed by root",
                            "Terminal rebooted on request", "Monitor session started"};
    std::vector<std::string> inserts;
    double date = 0;
    SYSTEMTIME time;
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 15;
    time.wHour = 9;
    for (const char* text : events) {
        ++time.wMinute;
        // The history table takes the time as an integer with the same bits as the double, not as
        // a rounded number: 1.0 would be stored as 4607182418800017408. The bytes are copied with
        // memcpy because reading a double through an integer pointer is undefined.
        SystemTimeToOleDate(time, date);
        int64_t bits = 0;
        std::memcpy(&bits, &date, sizeof bits);
        // The object type and the id 7 must match the terminal selected below, or its event log
        // would have no rows to show. The texts go into the statement unescaped, so they must not
        // contain an apostrophe.
        inserts.push_back(std::string("INSERT INTO EventHistory (Description, User, objecttype, objectid, TimeStamp) VALUES ('") +
                          text + "', 'root', 'terminal', 7, " + std::to_string(bits) + ")");
    }
    ASSERT_TRUE(server->HistorySqlQueries(inserts)) << server->LastErrorText;

    CEventLogTestPage page("terminal", 4);
    CCorvisklineView& view = frame.GetRightPane();
    view.SetPageFor(KIND_TERMINAL, -1, &page);
    TREEITEMDATA terminal;
    terminal.SetTerminal("Press 1", 7, false, 3, false, false);
    // The selection is set first and the views updated from it, and only then is the tab chosen.
    // Index 4 is the number the page was built with.
    app.GetDocument().SetSelection(terminal, nullptr);
    app.GetDocument().UpdateAllViews();
    view.GetTabs().setCurrentIndex(4);
    app.SetStatusText("Connected to " + brevane.Address());
    SaveScreenshot(frame, "main-frame-event-log");
    // The view lives on in the app after the local page is destroyed, so the bare page goes back
    // in first; otherwise the view would keep a pointer to a dead page.
    view.SetPageFor(KIND_TERMINAL, -1, &view.GetBarePage());
    app.GetDocument().UpdateAllViews();

    // As with the connection, each dialog is expected before the command that opens it runs.
    prompts.ExpectDialog("IDD_100", Picture("dialog-100"));
    app.GetCommands().Run(57664);
    prompts.ExpectDialog("IDD_172", Picture("dialog-172"));
    app.GetCommands().Run(32804);
    prompts.ExpectDialog("IDD_358", Picture("dialog-358"));
    app.GetCommands().Run(32834);
}

}  // namespace

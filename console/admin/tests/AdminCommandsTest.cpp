/*
 * Runs three menu commands against a scripted server and checks that each opens a sheet with the
 * expected caption. The server is connected first, then made the document's current one, because
 * the commands work on that selection.
 */
#include "CorvisklineApp.h"
#include "CorvisklineDoc.h"
#include "FrameConnect.h"
#include "ManualClock.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "ServerInterface.h"
#include "TreeItemData.h"

#include <QDialog>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

TEST(AdminCommands, TheListSettingsAndDNSEntriesOpenTheirSheets)
{
    CManualClock clock;
    CScriptedPrompts prompts;
    CScriptedTransportFactory factory;
    CCorvisklineApp app;
    // Settings left by an earlier run are removed before the application reads them.
    QSettings("Halvorix", "Corviskline").clear();
    ASSERT_TRUE(app.InitInstance({}));
    ForgetSavedServers(app);

    CServer* server = app.GetServers().AddServer("alpha");
    // The replies for the logon must be queued before Connect, which uses them up.
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0");
    transport.Answer("Version", "0 version=13");
    transport.Answer("Events", "0 cookie=3");
    transport.Answer("GetComUserName", "0 username=\"root\"");
    transport.Answer("Unadvise", "0", -1);
    ASSERT_EQ(server->Connect("root", "secret"), S_OK);
    transport.Answer("SqlQuery", "0x00000000 results=\"\" retcode=0", -1);
    TREEITEMDATA node;
    node.SetServerNode("alpha");
    app.GetDocument().SetSelection(node, nullptr);
    app.GetDocument().SetServer(server);

    const std::pair<int, const char*> commands[] = {
        {32814, "Corviskline Server List"}, {32803, "Corviskline Server Properties"}, {32815, "DNS Configuration"}};
    for (const auto& [id, caption] : commands) {
        std::string shown;
        // The dialog is expected before the command runs; it notes its title and cancels itself,
        // so nothing waits for a user.
        prompts.ExpectDialog("PropertySheet", [&shown](QDialog& dialog) {
            shown = dialog.windowTitle().toStdString();
            dialog.reject();
            return dialog.result();
        });
        EXPECT_TRUE(app.GetCommands().Run(id)) << id;
        EXPECT_EQ(shown, caption);
    }
    // The document lets go of the server before the application is destroyed.
    app.GetDocument().SetServer(nullptr);
}

} // namespace

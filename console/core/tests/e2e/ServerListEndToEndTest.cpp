/*
 * Logs in to a running server through scripted dialogs: two refused attempts, then a good one, all
 * within a single Connect call. The prompts are queued beforehand in the order they should appear.
 */
#include "BrevaneUnderTest.h"
#include "DialogButtons.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "ServerInterface.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Captures user and password by value, because the returned script runs later, when the dialog
// opens inside Connect.
std::function<int(QDialog&)> Login(const std::string& user, const std::string& password)
{
    return [user, password](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, 1119)->setText(QString::fromStdString(user));
        DialogItem<QLineEdit>(dialog, 1088)->setText(QString::fromStdString(password));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

TEST(ServerListEndToEnd, TwoRefusedLoginsThenTheRightOneConnect)
{
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* server = servers.AddServer(brevane.Address());
    prompts.ExpectDialog("IDD_174", Login("root", "wrong"));
    // Expected once, after the first login dialog; the later attempts bring no second fingerprint
    // question.
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    // The right password under an unknown user must be refused as well.
    prompts.ExpectDialog("IDD_174", Login("nobody", kRootPassword));
    prompts.ExpectDialog("IDD_174", Login("root", kRootPassword));
    servers.Connect(*server);
    ASSERT_TRUE(server->IsConnected()) << server->LastErrorText;
    EXPECT_EQ(server->User, "root");
    EXPECT_EQ(server->Password, kRootPassword);
    EXPECT_EQ(server->Version, 13);
    // Connected: the ticks only keep it alive.
    for (int tick = 0; tick < 10; ++tick) servers.OnTimer();
    EXPECT_TRUE(server->IsConnected());
}

}  // namespace

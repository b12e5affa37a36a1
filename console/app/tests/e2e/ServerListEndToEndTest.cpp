/*
 * Runs the console's server list against a real brevane where one is needed, with scripted answers
 * taking the user's place at the dialogs. Each test queues its prompts before the Connect that
 * raises them, because the handlers run while Connect is under way. A failed or ended connection
 * leaves its reason in LastError and LastErrorText. OnTimer must not start a new attempt after
 * that; the tests reconnect only by calling Connect again.
 */
#include "BrevaneUnderTest.h"
#include "DialogButtons.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "ServerInterface.h"
#include "platform/UniqueFd.h"
#include "testing/TestTime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Returns the dialog's own result after the click, not a fixed code, so a test sees what the
// button really did. The strings are captured by value because the handler runs long after this
// call has returned.
std::function<int(QDialog&)> Login(const std::string& user, const std::string& password)
{
    return [user, password](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, 1119)->setText(QString::fromStdString(user));
        DialogItem<QLineEdit>(dialog, 1088)->setText(QString::fromStdString(password));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

// The dialog as the user finds it: the kept user name and the refusal line, then typed over.
std::function<int(QDialog&)> LoginAfterRefusal(const std::string& keptUser, const std::string& user, const std::string& password)
{
    return [=](QDialog& dialog) {
        EXPECT_EQ(DialogItem<QLineEdit>(dialog, 1119)->text().toStdString(), keptUser);
        EXPECT_EQ(DialogItem<QLineEdit>(dialog, 1088)->text().toStdString(), "");
        auto* refusal = DialogItem<QLabel>(dialog, 1093);
        // The pointer is tested first, so a missing label fails the check instead of being
        // dereferenced.
        EXPECT_TRUE(refusal && refusal->text() == "Logon failed: unknown user name or bad password");
        return Login(user, password)(dialog);
    };
}

TEST(ServerListEndToEnd, TheCertificateComesFirstThenRefusedLoginsSayWhyUntilTheRightOneConnects)
{
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* server = servers.AddServer(brevane.Address());
    // One box stands before three logins: the certificate is accepted once and is not asked about
    // again when a password is refused.
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    prompts.ExpectDialog("IDD_174", Login("root", "wrong"));
    // Each retry has to find the name typed in the dialog before it: "root" after the first
    // refusal, "nobody" after the second.
    prompts.ExpectDialog("IDD_174", LoginAfterRefusal("root", "nobody", kRootPassword));
    prompts.ExpectDialog("IDD_174", LoginAfterRefusal("nobody", "root", kRootPassword));
    servers.Connect(*server);
    ASSERT_TRUE(server->IsConnected()) << server->LastErrorText;
    EXPECT_EQ(server->User, "root");
    EXPECT_EQ(server->Password, kRootPassword);
    EXPECT_EQ(server->Version, 13);
    // Connected: the ticks only keep it alive.
    for (int tick = 0; tick < 10; ++tick) servers.OnTimer();
    EXPECT_TRUE(server->IsConnected());
}

TEST(ServerListEndToEnd, AnAbsentServerAsksForNoPasswordAndKeepsItsConnectError)
{
    // A bound port nobody listens on refuses the connection at once.
    const CUniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(socket.Get(), 0);
    sockaddr_in address{};
    // The port stays zero from the initialisation, so bind lets the system pick a free one and
    // getsockname reads back which it was.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* server = servers.AddServer("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    servers.Connect(*server);
    EXPECT_FALSE(server->IsConnected());
    EXPECT_EQ(server->LastError, uint32_t(RPC_E_SERVER_UNAVAILABLE));
    EXPECT_FALSE(server->LastErrorText.empty());
    // Nothing more until the user asks.
    servers.OnTimer();
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST(ServerListEndToEnd, AConsoleWhoseSessionTheServerEndedShowsWhyAndWaitsForTheUser)
{
    // A session unused for a few seconds expires: the server ends its event stream and says why.
    CBrevaneUnderTest brevane("EnableSecurityGroups=0\nRpcSessionIdleSeconds=5\n");
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* server = servers.AddServer(brevane.Address());
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    prompts.ExpectDialog("IDD_174", Login("root", kRootPassword));
    servers.Connect(*server);
    ASSERT_TRUE(server->IsConnected()) << server->LastErrorText;

    // qWaitFor keeps Qt events running while it polls, so the end of the session can reach the
    // server object. The bound is far above the five idle seconds set for brevane.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->IsConnected(); }, WaitBoundMs(30000)));
    EXPECT_EQ(server->LastError, uint32_t(E_ACCESSDENIED));
    EXPECT_EQ(server->LastErrorText, "the session has expired: log on again");
    // The ticks leave it be; the user's Reconnect logs on again with the account kept.
    for (int tick = 0; tick < 10; ++tick) servers.OnTimer();
    EXPECT_FALSE(server->IsConnected());
    // No further prompt is queued here, so this logon has to succeed with the account and
    // certificate accepted the first time.
    servers.Connect(*server);
    EXPECT_TRUE(server->IsConnected()) << server->LastErrorText;
}

}  // namespace

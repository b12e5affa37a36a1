/*
 * Tests the list of servers: how it is saved and read, how names are looked up, and how servers
 * are connected by login or by the timer tick. Transports and dialog answers are scripted and
 * queued in the order the connect uses them, so each test lays out its whole sequence before
 * calling Connect(), OnTimer() or AddAndConnect(). A connect first opens a transport to see
 * whether the server answers; the login dialog follows, and another transport carries the logon.
 */
#include "ConsoleSettings.h"
#include "DialogButtons.h"
#include "GoldenDump.h"
#include "ManualClock.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ServerInterface.h"
#include "ServerList.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Answers the login dialog with the user and password given.
std::function<int(QDialog&)> Login(std::string user, std::string password)
{
    // User and password are captured by value, since the function runs long after Login() has
    // returned. Both fields are filled before the click, because the click on button 1 ends the
    // dialog.
    return [user, password](QDialog& dialog) {
        DialogItem<QLineEdit>(dialog, 1119)->setText(QString::fromStdString(user));
        DialogItem<QLineEdit>(dialog, 1088)->setText(QString::fromStdString(password));
        DialogItem<QPushButton>(dialog, 1)->click();
        return dialog.result();
    };
}

// A transport whose logon the server refuses.
void Refusing(CScriptedTransportFactory& factory)
{
    CScriptedTransport& transport = factory.Next();
    // Opening succeeds, so the failure comes from the logon and leads to another login dialog
    // rather than to an unreachable server.
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0x80070005");
}

// A transport that lets the connect through.
CScriptedTransport& Accepting(CScriptedTransportFactory& factory)
{
    CScriptedTransport& transport = factory.Next();
    transport.Answer("Open", "0");
    transport.Answer("Logon", "0");
    transport.Answer("Version", "0 version=13", -1);
    transport.Answer("Events", "0 cookie=4");
    transport.Answer("GetComUserName", "0 username=\"admin\"");
    transport.Answer("Unadvise", "0", -1);
    return transport;
}

const QWidget* ShownDialog(const char* name)
{
    // A closed dialog can still exist as a top-level widget, so the name alone is not enough and
    // visibility is tested too.
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) return widget;
    return nullptr;
}

class ServerInterfaceTest : public ::testing::Test
{
protected:
    // The settings outlast a single test, so the saved list is removed first; otherwise the names
    // of one test would turn up in the next.
    void SetUp() override { QSettings("Halvorix", "Corviskline").remove("ServerList"); }

    // The server list is declared last and therefore destroyed first, while the transports and
    // prompts it may use still exist.
    CManualClock clock;
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
};

TEST_F(ServerInterfaceTest, TheSavedListReadsEveryNameOnceInOrder)
{
    EXPECT_TRUE(LoadServerList().empty());
    struct
    {
        // Empty parts give no name, whether they come from doubled commas or from the one at the
        // end. A last name without a comma after it still counts.
        std::string value;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {",,", {}},
        {"plant-a,plant-b,", {"plant-a", "plant-b"}},
        {"plant-a,,plant-b,", {"plant-a", "plant-b"}},
        {"plant-a", {"plant-a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseServerList(c.value), c.names) << c.value;

    // Longer than the old 10,240-byte buffer: read whole.
    std::string value;
    // The names add up to 19,890 characters including commas, almost twice the old size. The
    // assertion keeps the test meaningful if the names are ever shortened.
    for (int i = 0; i < 1000; ++i) value += "terminal-server-" + std::to_string(i) + ",";
    ASSERT_GT(value.size(), 10240u);
    WriteProfileString("", "ServerList", value);
    EXPECT_EQ(LoadServerList().size(), 1000u);

    servers.AddServer("plant-a");
    servers.AddServer("plant-b");
    SaveServerList(servers);
    // Saving writes a comma after every name, the last included, which is why reading has to
    // ignore the empty part at the end.
    EXPECT_EQ(GetProfileString("", "ServerList", ""), "plant-a,plant-b,");
}

TEST_F(ServerInterfaceTest, FindIgnoresCaseAndRemoveDoesNot)
{
    CServer* first = servers.AddServer("Plant-A");
    servers.AddServer("plant-b");
    EXPECT_FALSE(first->IsConnected());
    EXPECT_EQ(first->NotifyViews, 1);
    // A lookup finds the server in any spelling, but removal needs the exact name: "plant-a"
    // leaves both servers in place and "Plant-A" takes one out.
    EXPECT_EQ(servers.FindServer("PLANT-A"), first);
    EXPECT_EQ(servers.FindServer("plant-c"), nullptr);
    servers.RemoveServer("plant-a");
    EXPECT_EQ(servers.GetCount(), 2);
    servers.RemoveServer("Plant-A");
    EXPECT_EQ(servers.GetCount(), 1);
    // The remaining server moves up to index 0. An index past the end or below 0 gives a null
    // pointer.
    EXPECT_EQ(servers.GetServerAt(0)->GetName(), "plant-b");
    EXPECT_EQ(servers.GetServerAt(1), nullptr);
    EXPECT_EQ(servers.GetServerAt(-1), nullptr);
    servers.RemoveAll();
    EXPECT_EQ(servers.GetCount(), 0);
}

TEST_F(ServerInterfaceTest, RefusedLoginsAskAgainUntilOneGetsIn)
{
    char host[256] = {};
    // One byte is held back and the buffer starts zeroed, so the name is terminated even if
    // gethostname cuts it.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    // This computer too: Linux has no identity the console could log on with unasked.
    CServer* server = servers.AddServer(host);
    EXPECT_TRUE(servers.IsLocalHost(*server));
    // The server answers before any account is asked for.
    factory.Next().Answer("Open", "0");
    prompts.ExpectDialog("IDD_174", [&](QDialog& dialog) {
        // The connecting dialog must already be on screen while the login is asked for; at the end
        // of the test it must be gone.
        EXPECT_NE(ShownDialog("IDD_173"), nullptr);
        return Login("admin", "first")(dialog);
    });
    Refusing(factory);
    prompts.ExpectDialog("IDD_174", Login("admin", "second"));
    Refusing(factory);
    // The part before the backslash is not kept in User, which ends up as "admin".
    prompts.ExpectDialog("IDD_174", Login("PLANT\\admin", "right"));
    Accepting(factory);
    servers.Connect(*server);
    EXPECT_TRUE(server->IsConnected());
    EXPECT_EQ(server->User, "admin");
    EXPECT_EQ(server->Password, "right");
    EXPECT_EQ(ShownDialog("IDD_173"), nullptr);
}

TEST_F(ServerInterfaceTest, TheTickConnectsWaitingServersOnceAndKeepsConnectedOnesAlive)
{
    CServer* cancelled = servers.AddServer("plant-a");
    CServer* unreachable = servers.AddServer("plant-b");
    CServer* idle = servers.AddServer("plant-c");
    // Clearing NoAutoConnect makes the first two servers wait for the tick; plant-c keeps its
    // default. plant-b already has a user, so no login dialog is scripted for it.
    cancelled->NoAutoConnect = 0;
    unreachable->NoAutoConnect = 0;
    unreachable->User = "admin";
    factory.Next().Answer("Open", "0");
    // plant-a uses the transport before this one and is cancelled at its dialog, so this second
    // one goes to plant-b, which cannot be opened.
    CScriptedTransport& refused = factory.Next();
    prompts.ExpectDialog("IDD_174", [](QDialog& dialog) {
        const QWidget* connecting = ShownDialog("IDD_173");
        EXPECT_NE(connecting, nullptr);
        if (connecting) ExpectGolden("support", "ServerConnectingDialog.txt", DumpDialog(*connecting));
        DialogItem<QPushButton>(dialog, 2)->click();
        return dialog.result();
    });
    refused.Answer("Open", "0x800706ba");
    EXPECT_TRUE(servers.OnTimer()) << "a tick whose connects failed has the views updated";
    EXPECT_FALSE(cancelled->IsConnected());
    EXPECT_FALSE(unreachable->IsConnected());
    // Neither is tried again by the next ticks, and the never-selected one not at all.
    for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(servers.OnTimer());
    EXPECT_FALSE(idle->IsConnected());

    CServer* connected = servers.AddServer("plant-d");
    CScriptedTransport& transport = ConnectScripted(*connected, factory);
    transport.Answer("Version", "0 version=13");
    // The clock is not advanced, and ten ticks in a row lead to a single Version() call: the
    // connection is kept alive without a request on every tick.
    for (int tick = 0; tick < 10; ++tick) servers.OnTimer();
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"Version()"});

    factory.Next().Answer("Open", "0");
    prompts.ExpectDialog("IDD_174", [](QDialog& dialog) {
        DialogItem<QPushButton>(dialog, 2)->click();
        return dialog.result();
    });
    // Cancelling the login returns a null pointer and leaves the list alone, so the count covers
    // plant-a to plant-d.
    std::unique_ptr<CServer> passing = servers.AddAndConnect("plant-e", false);
    EXPECT_EQ(passing, nullptr);
    EXPECT_EQ(servers.GetCount(), 4);
}

}  // namespace

// The Connect tab against the stand-in xfreerdp on this display: what the remote desktop is
// started with for each right, and its end when the page moves on.
#include "TerminalServerFixture.h"

#include "ConsoleSettings.h"
#include "Msrdp.h"
#include "ScrambledPassword.h"
#include "StandInRdp.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

class ConnectTabTest : public TerminalServerPageTest
{
protected:
    // Matches whole arguments only, so "/v:ts1" is not found in "/v:ts10".
    bool Has(const std::vector<std::string>& arguments, const std::string& argument) const
    {
        return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
    }

    CStandInRdp standIn;
};

// Runs the same tab entry once per right. The interactive round comes first, so a user name,
// domain or password carried over from it would fail the expectations of the shadow round.
TEST_F(ConnectTabTest, CredentialsGoOnlyToAnInteractiveSessionAndOnlyOnItsInput)
{
    WriteProfileInt("Settings", "RemoteControlAutoLogin", 1);
    WriteProfileInt("Settings", "RemoteControlFullScreen", 1);
    CScrambledPassword scrambled;
    scrambled.SetPlain("s3cret");
    // The SQL answer carries the scrambled form, so the plain text expected on the input shows
    // that the page unscrambled it.
    const std::string stored = scrambled.GetScrambled();
    server.Version = 13;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    for (const int right : {2, 1}) {
        standIn.Clear();
        transport->Answer("GetPermissions", right == 2 ? R"(0 permissions=["Connect To Terminal Servers", "Interactive Shadow"])"
                                                       : R"(0 permissions=["Connect To Terminal Servers", "Shadow"])");
        if (right == 2)
            transport->Answer("SqlQuery", Rows({{{"Username", "admin"}, {"Password", stored}, {"Domain", "CORP"}}},
                                               {{"Username", 1}, {"Password", 1}, {"Domain", 1}}));
        Enter(8, plain);
        const auto arguments = standIn.Arguments();
        ASSERT_FALSE(arguments.empty()) << right;
        EXPECT_TRUE(Has(arguments, "/v:ts1"));
        EXPECT_TRUE(Has(arguments, QString("/size:%1x%2").arg(screen.width()).arg(screen.height()).toStdString()));
        EXPECT_EQ(Has(arguments, "/u:admin"), right == 2);
        EXPECT_EQ(Has(arguments, "/d:CORP"), right == 2);
        // Searches inside every argument, so the password glued to a switch, as in "/p:s3cret",
        // fails as well.
        for (const auto& argument : arguments) EXPECT_EQ(argument.find("s3cret"), std::string::npos) << argument;
        EXPECT_EQ(standIn.Read("stdin"), right == 2 ? "s3cret\n" : "");
        // Back to tab 0, so that the next round enters the Connect tab afresh.
        page.LeaveCurrentTab(&server, &plain);
        EXPECT_EQ(page.GetCurrentTab(), 0);
    }
}

TEST_F(ConnectTabTest, AnotherServerOnTheConnectTabEndsTheRemoteDesktop)
{
    server.Version = 13;
    transport->Answer("GetPermissions", R"(0 permissions=["Connect To Terminal Servers", "Shadow"])");
    Enter(8, plain);
    ASSERT_FALSE(standIn.Arguments().empty());
    CRdpWindow* rdp = page.GetRdpWindow();
    // Asserted rather than expected, because the next line goes through the pointer.
    ASSERT_NE(rdp, nullptr);
    ASSERT_TRUE(rdp->GetControl()->IsRunning());
    // The page stays on the tab while its tree item changes from ts1 to ts2.
    TREEITEMDATA other;
    other.SetTerminalServer("ts2", 6, 1, 3);
    page.RefreshCurrentTab(&server, &other);
    EXPECT_EQ(page.GetCurrentTab(), 0);
    EXPECT_EQ(page.GetRdpWindow(), nullptr);
}

}  // namespace

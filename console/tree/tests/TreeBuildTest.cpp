// The tree of one server as its tables give it, at versions 12 and 13, with ShowOnlyConnected off
// and on; the selector, the connection refusals and the id-list conditions.
#include "GoldenDump.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// Connects a scripted server at several versions and checks what the view makes of it. The
// complete tree is dumped as text and compared with a golden file per case, while the refusal
// cases look at the recorded calls, the terminals folder and the connection flag. The selector
// test adds a second server by hand, once to the server list and once to the view, and then
// switches between them. The last test needs no server and calls the text and id helpers directly.
TEST(TreeBuild, OneFixtureAtVersionsTwelveAndThirteenWithShowOnlyConnectedOffAndOn)
{
    const struct
    {
        int version;
        bool connectedOnly;
        const char* golden;
    } cases[] = {
        {12, false, "TreeVersion12.txt"},
        {12, true, "TreeVersion12Connected.txt"},
        {13, false, "TreeVersion13.txt"},
        {13, true, "TreeVersion13Connected.txt"},
    };
    for (const auto& c : cases) {
        CTreeFixture fixture(c.version, c.connectedOnly);
        fixture.Connect();
        ASSERT_TRUE(fixture.server->IsConnected());
        ExpectGolden("tree", c.golden, fixture.Dump());
        EXPECT_EQ(fixture.document.GetServer(), fixture.server);
        EXPECT_EQ(fixture.document.GetSelectedNode().Kind, KIND_SERVER) << c.golden;
    }
}

TEST(TreeBuild, ConnectionsAreRefusedBelowTwelveAndWithoutTheConnectRightFromThirteen)
{
    // At 12 an empty list of rights passes because no permissions are asked for. At 13 Mirrored is
    // enough to get in without Connect, while Read is not.
    const struct
    {
        int version;
        std::vector<std::string> rights;
        const char* box;
        bool permissionsAsked;
        bool built;
    } cases[] = {
        {11, {"Connect"}, "is an older version", false, false},
        {12, {}, nullptr, false, true},
        {13, {"Read"}, "You do not have permission to connect to this Brevane", true, false},
        {13, {"Mirrored"}, nullptr, true, true},
    };
    for (const auto& c : cases) {
        CScriptedPrompts prompts;
        if (c.box) prompts.ExpectBox(c.box, IDOK);
        CTreeFixture fixture(c.version, false, c.rights);
        fixture.Connect();
        bool asked = false;
        for (const std::string& call : fixture.transport->Calls()) asked |= call.rfind("GetPermissions", 0) == 0;
        EXPECT_EQ(asked, c.permissionsAsked) << c.version;
        // The folder pointer is tested first, so a connection that left no terminals folder counts
        // as not built instead of crashing the test.
        EXPECT_EQ(fixture.view->m_terminals && fixture.view->m_terminals->childCount() > 0, c.built) << c.version;
        EXPECT_EQ(fixture.server->IsConnected(), c.version >= 12) << "only the old server is disconnected";
    }
}

TEST(TreeBuild, TheSelectorShowsFromTwoServersAndAnUnknownIndexEmptiesTheTree)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    fixture.view->show();
    EXPECT_FALSE(fixture.view->GetServerCombo().isVisible());
    fixture.servers.AddServer("other");
    fixture.view->AddServerName("other");
    EXPECT_TRUE(fixture.view->GetServerCombo().isVisible());
    // The tree has moved down to make room for the selector above it.
    EXPECT_GT(fixture.view->GetTreeCtrl().y(), 0);

    // A server not connected gets its top nodes only.
    fixture.view->SelectServer("other");
    EXPECT_EQ(fixture.document.GetServer()->GetName(), "other");
    EXPECT_EQ(fixture.view->m_terminals->childCount(), 0);
    EXPECT_EQ(fixture.view->GetTreeCtrl().GetNodeImage(fixture.view->m_serverNode), 13);

    // Index 5 lies past the two names, so the document loses its server along with the nodes.
    fixture.view->SelectServerByIndex(5);
    EXPECT_EQ(fixture.view->GetTreeCtrl().topLevelItemCount(), 0);
    EXPECT_EQ(fixture.document.GetServer(), nullptr);
    fixture.view->RemoveServerName("other");
    EXPECT_FALSE(fixture.view->GetServerCombo().isVisible());
}

TEST(TreeTables, IdListsScreenInfoAndIds)
{
    EXPECT_EQ(IdListCondition("TerminalId", {3, 1}), "(TerminalId = 3 OR TerminalId = 1)");
    EXPECT_EQ(IdListCondition("TerminalId", {5, 1, 2, 3, 4, 6, 7, 8, 9, 10, 30}), "(TerminalId <= 30 AND TerminalId >= 1)")
        << "eleven ids are a range, which takes in 11 to 29 as well";
    // An empty list gives a condition that is false, so the statement stays valid and selects no
    // rows.
    EXPECT_EQ(IdListCondition("TerminalId", {}), "0");
    // Entries are separated by commas, and the part before the first semicolon of an entry is
    // kept: A from "A;1;2" and B from "B;3".
    EXPECT_EQ(ParseScreenInfo("A;1;2,B;3"), "A;B");
    EXPECT_EQ(ParseScreenInfo("A"), "A");
    // The parts x, the empty one, 7a and the last one with its leading blank add nothing to the
    // result; a negative number is accepted.
    EXPECT_EQ(ParseIds("4;x;;12;-1;7a; 12"), (std::vector<int64_t>{4, 12, -1}));
    EXPECT_FALSE(ReadId(""));
    EXPECT_FALSE(ReadId("12 "));
    EXPECT_EQ(ReadId("9223372036854775807"), INT64_MAX);
}

}  // namespace

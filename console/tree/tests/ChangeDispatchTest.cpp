// Change batches as the server sends them, each against a freshly built tree: the dump after the
// batch, the hold-back queue, the reading rules of change rows and the pending creations.
#include "CoreIds.h"
#include "GoldenDump.h"
#include "ManualClock.h"
#include "PostTarget.h"
#include "ListCtrl.h"
#include "RebootTestDlg.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"

#include <gtest/gtest.h>

namespace {

// Runs each batch against its own fixture and compares the whole dump with a golden file, so a
// batch has to make its change and leave the other nodes as they were. The rows of a case build on
// each other: the placeholder case first inserts id 6 below parent 1 and then sends the rows that
// give it the name T4 and the type Terminal.
TEST(ChangeDispatch, BatchesChangeTheTreeInPlace)
{
    const struct
    {
        const char* golden;
        std::vector<ChangeRow> batch;
    } cases[] = {
        {"ChangePlaceholder.txt",
         {Row("Tree", 6, "insert", {"ParentId", "1"}), Row("Terminals", 60, "insert", {"TerminalId", "6", "Attribute", "Name", "Value", "T4"}),
          Row("Terminals", 61, "insert", {"TerminalId", "6", "Attribute", "Type", "Value", "Terminal"})}},
        {"ChangeMoveToTop.txt", {Row("Tree", 2, "update", {"ParentId", "0"})}},
        {"ChangeRenameLoggedIn.txt", {Row("Terminals", 20, "update", {"TerminalId", "2", "Attribute", "Name", "Value", "Kiosk"})}},
        {"ChangeDown.txt",
         {Row("MonitorConnections", 1, "update", {"Mac", "00:11", "TerminalId", "2", "State", "DOWN", "BrevaneIp", "10.0.0.1"}),
          Row("BootStatus", 2, "insert", {"TerminalId", "3", "Status", "Downloading"})}},
        {"ChangeLocks.txt",
         {Row("Locks", 1, "insert", {"table", "Terminals", "object", "3"}), Row("Locks", 2, "update", {"table", "Terminals", "object", "4"}),
          Row("Locks", 3, "delete", {"table", "TerminalServerGroups", "object", "11"})}},
        {"ChangeLogOut.txt", {Row("UserLogin", 2, "delete", {"TerminalId", "2", "UserId", "100"})}},
        {"ChangeDisabled.txt",
         {Row("Terminals", 30, "update", {"TerminalId", "3", "Attribute", "Disabled", "Value", "yes"}),
          Row("Terminals", 31, "update", {"TerminalId", "2", "Attribute", "Disabled", "Value", "YES"})}},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the changes of one batch out of the next golden file.
        // The connect comes first because a batch edits a tree that is already built.
        CTreeFixture fixture(13);
        fixture.Connect();
        fixture.Inject(c.batch);
        ExpectGolden("tree", c.golden, fixture.Dump());
    }
}

TEST(ChangeDispatch, TheBootStatusOfAnUpTerminalAndRowsOfOtherServersChangeNothing)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    const std::string before = fixture.Dump();
    // The rows are ignored for different reasons: terminal 2 is up, x2 is not a number, the third
    // id is empty, the lock names no object, and Unheard is no table the tree follows. They go in
    // together, so one unchanged dump covers all five.
    fixture.Inject({Row("BootStatus", 1, "insert", {"TerminalId", "2", "Status", "Booting"}),
                    Row("BootStatus", 2, "update", {"TerminalId", "x2", "Status", "Booting"}),
                    Row("Terminals", 3, "update", {"TerminalId", "", "Attribute", "Name", "Value", "nobody"}),
                    Row("Locks", 4, "insert", {"table", "Terminals"}), Row("Unheard", 5, "insert", {})});
    EXPECT_EQ(fixture.Dump(), before);
    // A table without the record's columns gives empty values.
    fixture.view->DispatchChanges(MakeTable({{"table", 1}}, {{"Terminals"}, {"Tree"}, {"Locks"}, {"UserLogin"}}), "plant");
    EXPECT_EQ(fixture.Dump(), before);

    // Names differ in case only: another server's rows, whose hierarchy cache alone follows.
    const std::vector<ChangeRow> rows = {Row("Tree", 2, "update", {"ParentId", "0"}),
                                         Row("Terminals", 7, "update", {"TerminalId", "3", "Attribute", "Name", "Value", "X"})};
    // The tree stays as it was, yet the cache of the connected server takes the move, which the
    // last check reads back: ParentId 0 makes node 2 a child of the root.
    fixture.view->DispatchChanges(MakeChangeTable(rows), "Plant");
    EXPECT_EQ(fixture.Dump(), before);
    EXPECT_EQ(fixture.server->TerminalTree.FindNode(2)->GetParent(), fixture.server->TerminalTree.GetRoot());
}

// A node must not become its own ancestor. Terminal node 2 lies below 1, so putting 1 below 2
// would close a loop, and 1 below 1 is the shortest loop there is. The user tree is tried the same
// way with 101 and 102. The parents are read back from the caches because an unchanged dump alone
// would not show a damaged cache.
TEST(ChangeDispatch, AMoveBelowItsOwnSubtreeChangesNeitherCacheNorTree)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    const std::string before = fixture.Dump();
    fixture.Inject({Row("Tree", 1, "update", {"ParentId", "2"}), Row("Tree", 1, "update", {"ParentId", "1"}),
                    Row("UserTree", 101, "update", {"ParentId", "102"})});
    EXPECT_EQ(fixture.Dump(), before);
    EXPECT_EQ(fixture.server->TerminalTree.FindNode(1)->GetParent(), fixture.server->TerminalTree.GetRoot());
    EXPECT_EQ(fixture.server->UserTree.FindNode(101)->GetParent(), fixture.server->UserTree.GetRoot());
}

// Lobby is id 1, T1 id 2, T3 id 4 and the added terminals are 7 to 16. The range 1 to 16 therefore
// also covers 3, 5 and 6. The read may be wider than the group, the rebuild may not: T2, id 3, has
// to keep its old text.
TEST(ChangeDispatch, AGroupRefreshReadsARangeButRebuildsOnlyItsOwnTerminals)
{
    CTreeFixture fixture(13);
    // Lobby holds T1, T3 and ten more: thirteen ids, read as the range 1 to 16, which takes in T2.
    CDataTable& tree = fixture.tables["FROM Tree\""];
    CDataTable& props = fixture.tables["\"TerminalProps\""];
    for (int id = 7; id <= 16; ++id) {
        // The hierarchy row and the two property rows must agree on the id. For id 7 they give the
        // parent 1, the name N7 and the type Terminal.
        const int64_t row = tree.AddRows(1);
        tree.SetInt64(row, "ParentId", 1);
        tree.SetInt64(row, "TerminalId", id);
        props.AppendRows(MakeProps("TerminalId", {{std::to_string(id), "Name", "N" + std::to_string(id)},
                                                  {std::to_string(id), "Type", "Terminal"}}),
                         0, 2);
    }
    fixture.Connect();
    const std::string t2 = Lines(fixture.Dump(), "\"T2\"") + Lines(fixture.Dump(), "id 3 ");
    // T2's connection text now differs: a rebuild of T2 would show it.
    CDataTable& connections = fixture.tables["FROM TerminalProperties WHERE (Property"];
    connections.SetString(connections.GetRowCount() - 1, "Value", "10.0.0.20");
    // The transport is scripted anew because a table changed after the connect. The calls are
    // cleared next, so that the range is looked for only among the reads the batch causes.
    fixture.Script();
    fixture.transport->ClearCalls();
    fixture.Inject({Row("Terminals", 9, "update", {"TerminalId", "1", "Attribute", "TerminalServerGroup", "Value", "10"})});
    bool range = false;
    for (const std::string& call : fixture.transport->Calls())
        range |= call.find("(TerminalId <= 16 AND TerminalId >= 1)") != std::string::npos;
    EXPECT_TRUE(range);
    EXPECT_EQ(Lines(fixture.Dump(), "\"T2\"") + Lines(fixture.Dump(), "id 3 "), t2);
}

TEST(ChangeDispatch, AHeldBackBatchWaitsForTheTimerOutsideTheSentMessageThenRunsFirst)
{
    // Declared before the fixture, so that the clock is destroyed after the view whose timer it
    // drives.
    CManualClock clock;
    CTreeFixture fixture(13);
    fixture.Connect();
    fixture.view->OnInitialUpdate();
    const std::string before = fixture.Dump();
    fixture.view->InsideSentMessage = true;
    fixture.Inject({Row("Terminals", 1, "update", {"TerminalId", "3", "Attribute", "Name", "Value", "First"})});
    EXPECT_EQ(fixture.Dump(), before);
    EXPECT_EQ(fixture.view->GetQueue().size(), 1u);
    clock.Advance(100);
    EXPECT_EQ(fixture.Dump(), before) << "the tick is still inside the sent message";

    // A later batch outside the send drains the queue first, so its rename wins.
    fixture.view->InsideSentMessage = false;
    // Both renames aim at terminal 3, so the order alone decides the name: First and then Second
    // leaves Second, while draining the queue last would leave First.
    fixture.Inject({Row("Terminals", 2, "update", {"TerminalId", "3", "Attribute", "Name", "Value", "Second"})});
    EXPECT_TRUE(fixture.view->GetQueue().empty());
    EXPECT_NE(fixture.Dump().find("\"Second\""), std::string::npos);
    EXPECT_EQ(fixture.Dump().find("\"First\""), std::string::npos);

    // Alone, a held-back batch runs on the first tick outside, and the next tick stops the timer.
    fixture.view->InsideSentMessage = true;
    fixture.Inject({Row("Terminals", 3, "update", {"TerminalId", "3", "Attribute", "Name", "Value", "Third"})});
    fixture.view->InsideSentMessage = false;
    clock.Advance(100);
    EXPECT_NE(fixture.Dump().find("\"Third\""), std::string::npos);
    // The tick that empties the queue leaves the timer running. The next one finds nothing queued
    // and ends it, so an idle tick follows the last held-back batch.
    EXPECT_TRUE(fixture.view->HasTimer(1));
    clock.Advance(100);
    EXPECT_FALSE(fixture.view->HasTimer(1));
}

// The Terminals row leaves one entry in the list with the id 77 in its first column, and the row
// of table Unheard, which carries no values, adds none. The count is asserted first because the
// text of row 0 is read next.
TEST(ChangeDispatch, EveryRowReachesTheRebootTestWhateverItsTable)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    fixture.Inject({Row("Terminals", 1, "insert", {"TerminalId", "77", "Attribute", "Name", "Value", "Fresh"}),
                    Row("Unheard", 2, "insert", {})});
    ASSERT_EQ(fixture.view->GetRebootTest().GetList().GetItemCount(), 1);
    EXPECT_EQ(fixture.view->GetRebootTest().GetList().GetItemText(0, 0), "77");
}

// Takes the place of the creation wizards: it installs one function for terminals and one for
// cards and records each call as text, such as "plant AA" or "plant card C1". Both functions hold
// the address of this object, so it must not be moved and must outlive the batches the view
// handles with them.
struct CRecordingCreators
{
    explicit CRecordingCreators(CLeftView& view)
    {
        view.CreateUnknownTerminal = [this](const std::string& server, const std::string& mac, const std::string&) {
            calls.push_back(server + " " + mac);
        };
        view.CreateUserForCard = [this](const std::string& server, const std::string& card) { calls.push_back(server + " card " + card); };
    }
    std::vector<std::string> calls;
};

// Follows the two pending lists through three switches: CreateWizardOpen holds entries back,
// CreateNewDlg off keeps terminals collected without offering them, and CreateNewUserDlg decides
// whether cards are collected. State carries over, so the steps cannot be reordered: EE is still
// collected when the cards are processed, and CreateNewDlg keeps it out of the recorded calls.
TEST(PendingCreations, UnknownTerminalsAndCardsAreOfferedOncePerServer)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CLeftView& view = *fixture.view;
    CRecordingCreators creators(view);

    fixture.Inject({Row("UnknownTerminals", 1, "insert", {"Mac", "AA", "Model", "V1"}),
                    Row("UnknownTerminals", 2, "insert", {"Mac", "BB", "Model", "V1"})});
    EXPECT_EQ(creators.calls, (std::vector<std::string>{"plant AA", "plant BB"}));

    // While a wizard runs entries collect; a delete takes its own off, the same MAC comes once.
    creators.calls.clear();
    view.CreateWizardOpen = true;
    // CC enters and leaves within the batch and the second DD equals the first, so four rows leave
    // one entry.
    fixture.Inject({Row("UnknownTerminals", 3, "insert", {"Mac", "CC", "Model", "V2"}),
                    Row("UnknownTerminals", 4, "insert", {"Mac", "DD", "Model", "V2"}),
                    Row("UnknownTerminals", 5, "insert", {"Mac", "DD", "Model", "V2"}),
                    Row("UnknownTerminals", 6, "delete", {"Mac", "CC", "Model", "V2"})});
    EXPECT_TRUE(creators.calls.empty());
    ASSERT_EQ(view.GetPendingTerminals().size(), 1u);
    view.CreateWizardOpen = false;
    // Offers what was collected while the flag was set. An offered entry leaves the list, which is
    // why EE is counted alone further down.
    view.ProcessPendingUnknownTerminals();
    EXPECT_EQ(creators.calls, (std::vector<std::string>{"plant DD"}));

    // CreateNewDlg off only collects; without a creator nothing leaves the list.
    creators.calls.clear();
    view.CreateNewDlg = false;
    fixture.Inject({Row("UnknownTerminals", 7, "insert", {"Mac", "EE", "Model", "V2"})});
    EXPECT_TRUE(creators.calls.empty());
    EXPECT_EQ(view.GetPendingTerminals().size(), 1u);

    // Cards: off by default, not even collected; on, once per server and card.
    fixture.Inject({Row("UnknownUsers", 1, "insert", {"CardId", "C1"})});
    EXPECT_TRUE(view.GetPendingUsers().empty());
    view.CreateNewUserDlg = true;
    view.CreateWizardOpen = true;
    fixture.Inject({Row("UnknownUsers", 2, "insert", {"CardId", "C1"}), Row("UnknownUsers", 3, "insert", {"CardId", "C1"}),
                    Row("UnknownUsers", 4, "insert", {"CardId", "C2"})});
    EXPECT_EQ(view.GetPendingUsers().size(), 2u);
    // A user that receives the card drops it.
    fixture.Inject({Row("Users", 5, "update", {"UserId", "102", "Attribute", "CardNumber", "Value", "C2"})});
    ASSERT_EQ(view.GetPendingUsers().size(), 1u);
    view.CreateWizardOpen = false;
    // The repeated C1 adds no second entry, but with the flag clear its batch gets the list
    // processed: one call, then an empty list.
    fixture.Inject({Row("UnknownUsers", 6, "insert", {"CardId", "C1"})});
    EXPECT_EQ(creators.calls, (std::vector<std::string>{"plant card C1"}));
    EXPECT_TRUE(view.GetPendingUsers().empty());
}

// The creator injects the same MAC from inside its own call. The entry has to count as in progress
// until the creator returns, otherwise the nested batch would offer AA a second time. The size
// check injects on the first call only, so a failure shows as an extra call and not as endless
// nesting.
TEST(PendingCreations, AnEntryBeingCreatedIsNotOfferedAgainWhileItsWizardRuns)
{
    CTreeFixture fixture(13);
    fixture.Connect();
    CLeftView& view = *fixture.view;
    std::vector<std::string> calls;
    view.CreateUnknownTerminal = [&](const std::string&, const std::string& mac, const std::string&) {
        calls.push_back(mac);
        // The wizard's own event loop delivers the terminal booting again.
        if (calls.size() == 1) fixture.Inject({Row("UnknownTerminals", 9, "insert", {"Mac", "AA", "Model", "V1"})});
    };
    fixture.Inject({Row("UnknownTerminals", 1, "insert", {"Mac", "AA", "Model", "V1"})});
    EXPECT_EQ(calls, (std::vector<std::string>{"AA"}));
}

// The creator runs in the middle of the connect and has the tree rebuilt before it returns, so a
// node pointer taken before the call must not be used after it. The final dump has to equal the
// golden file although the build was interrupted.
TEST(PendingCreations, ARebuildDeliveredWhileACreatorsDialogRunsLeavesTheCreatorNoRemovedNode)
{
    CTreeFixture fixture(13);
    // Set before Connect, like the creator, because the unknown terminal is read and offered
    // during the connect.
    fixture.tables["FROM UnknownTerminals"] = MakeTable({{"Mac", 1}, {"Model", 1}}, {{"AA", "V1"}});
    int created = 0;
    fixture.view->CreateUnknownTerminal = [&](const std::string&, const std::string&, const std::string&) {
        ++created;
        // The wizard's event loop delivers the server connecting again: the tree is built anew.
        auto message = std::make_unique<CPostedMessage>(MSG_SERVER_CONNECTED);
        // The name has to be filled in before Post takes ownership of the message.
        message->server = "plant";
        TreeViewWindow().Post(std::move(message));
        fixture.Deliver();
    };
    fixture.Connect();
    EXPECT_EQ(created, 1) << "the MAC being created is not offered again by the nested rebuild";
    ExpectGolden("tree", "TreeVersion13.txt", fixture.Dump());
}

}  // namespace

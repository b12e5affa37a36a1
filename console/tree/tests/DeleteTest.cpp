// Delete of tree objects against the plant: the questions, the locks and the one batch each
// deletion sends, kept as golden recordings of every call.
#include "GoldenDump.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TransportCall.h"
#include "TreeIds.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// Runs the tree view's delete command against a scripted transport and checks the boxes shown, the
// locks taken and released, and the SQL sent. Start fills in the canned answers and connects, and
// Select picks a node and empties the call log, so what is logged afterwards belongs to the
// deletion alone. Each box has to be announced before OnDelete, which shows its questions and
// sends its statements before it returns. Longer call sequences are compared with a recording by
// ExpectRecording, shorter ones by searching the logged text. Two tests call the SQL builders
// directly and look at the batch without sending it.
class Delete : public ::testing::Test
{
protected:
    // Lobby's T1 (2) is a message terminal and the shadow terminal of Office (10) and Watch (11);
    // T3 (4) is held by another console.
    void Start()
    {
        // Set before Connect, so that the connection already reads it. Terminal 2 stands in the
        // middle of "7;2;5", so taking it out has to keep a neighbour on either side.
        fixture.tables["FROM BrevaneConfig\""] =
            MakeTable({{"id", 3}, {"NameServer", 1}, {"MessageTerminals", 1}}, {{"1", "", "7;2;5"}});
        fixture.Connect();
        // The lock row on terminal 4 belongs to another console, which makes T3 the one terminal
        // here that cannot be locked.
        fixture.AnswerLocks({{"Terminals", 4}});
        // Terminal 2 is in the lists of both groups, once at the front ("2;3") and once in the
        // middle ("4;2;9"). The patterns for 2 and 4 are registered before the general
        // "listcontains(" below, which would match their queries too.
        fixture.Answer("FROM TerminalServerGroups WHERE listcontains(2,",
                       MakeTable({{"id", 3}, {"ShadowTerminals", 1}}, {{"10", "2;3"}, {"11", "4;2;9"}}));
        // Group 11 is returned for terminal 4 with the same list as for terminal 2, whatever was
        // removed in between. The test on two terminals of one list depends on that.
        fixture.Answer("FROM TerminalServerGroups WHERE listcontains(4,",
                       MakeTable({{"id", 3}, {"ShadowTerminals", 1}}, {{"11", "4;2;9"}}));
        fixture.Answer("FROM TerminalServerGroups WHERE listcontains(", MakeTable({{"id", 3}, {"ShadowTerminals", 1}}, {}));
        fixture.Answer("SELECT TerminalId FROM Tree WHERE ParentId = 1",
                       MakeTable({{"TerminalId", 3}}, {{"2"}, {"4"}}));
        // Each row becomes one line of the box that follows a group deletion answered with No.
        fixture.Answer("\"IntegrityCheck\"", MakeTable({{"Change", 1}}, {{"T1 lost its group"}, {"T3 lost its group"}}), "execute");
        // Camera 40 is the only camera of overlay 7 and the second of two in overlay 8, so removal
        // meets both a list that runs empty and one that does not.
        fixture.Answer("FROM Overlays WHERE Attribute = 'Cameras' AND listcontains(40,",
                       MakeTable({{"id", 3}, {"Value", 1}}, {{"7", "40"}, {"8", "41;40"}}));
        fixture.Answer("FROM Overlays WHERE Attribute = 'Cameras'", MakeTable({{"id", 3}, {"Value", 1}}, {}));
        // The count of -1 keeps this answer in force for any number of batches.
        fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
        // Drops the calls made by connecting, which would otherwise open the recordings.
        fixture.transport->ClearCalls();
    }
    // Returns void because gtest allows its fatal assertions only in functions that do.
    void Select(HTREEITEM node)
    {
        ASSERT_NE(node, nullptr);
        fixture.view->GetTreeCtrl().SelectAndNotify(node);
        // Selecting a node may read from the server too, so the log is emptied after it and not
        // before.
        fixture.transport->ClearCalls();
    }
    // Gives null when the tree has no such overlay, which Select then reports as a failure.
    HTREEITEM Overlay(int64_t id)
    {
        const auto found = fixture.view->FindAll(nullptr, KIND_OVERLAY, -1, id, MatchKindBitsAndId);
        return found.empty() ? nullptr : found.front();
    }
    // One line a call, a batch's statements each on a line of its own and a procedure's request
    // as its rows.
    void ExpectRecording(const char* golden)
    {
        std::string text;
        for (const std::string& call : fixture.transport->Calls()) {
            // In SqlQueries(["A"], "") the list opens at index 11 and its closing bracket is at
            // 15, so the length 15 - 10 = 5 yields ["A"]. The search for the end runs from the
            // back, because a statement can hold "], " itself after a bracketed column name.
            if (call.rfind("SqlQueries([", 0) == 0) {
                std::vector<std::string> statements;
                COutValue("batch", &statements).Parse(call.substr(11, call.rfind("], ") - 10));
                text += "SqlQueries\n";
                for (const std::string& statement : statements) text += "  " + statement + "\n";
            } else if (call.rfind("execute(\"", 0) == 0) {
                // In execute("P", "x") the quote that closes the name is at index 10 and the text
                // has 17 characters. The second argument starts at 13 and is 17 - 10 - 4 = 3 long,
                // which is "x" with its quotes and without the closing parenthesis.
                const size_t comma = call.find("\", ");
                std::string bytes;
                COutValue("in", &bytes).Parse(call.substr(comma + 3, call.size() - comma - 4));
                // The argument is a serialized table, unreadable in a recording, so it is loaded
                // back into a table and written as numbers.
                CDataTable request;
                request.FromBuffer(bytes);
                text += call.substr(0, comma + 1) + ")";
                // Only column 0 is written, so a request with the rows 2 and 4 appears as the
                // procedure's name followed by " 2 4".
                for (int64_t row = 0; row < request.GetRowCount(); ++row) text += " " + std::to_string(request.GetInt64At(row, 0));
                text += "\n";
            } else {
                text += call + "\n";
            }
        }
        ExpectGolden("tree", golden, text);
    }

    // Declared before the fixture, so it is built first and destroyed last, and the scripted
    // prompts are still there while the fixture is torn down.
    CScriptedPrompts prompts;
    CTreeFixture fixture{13};
};

// T1 is in the message terminal list and in two shadow lists, so its deletion has to rewrite rows
// of other objects besides removing its own.
TEST_F(Delete, ATerminalLeavesItsListsAndEveryTableOfItsOwn)
{
    Start();
    Select(fixture.view->FindTerminalInFolder(2));
    prompts.ExpectBox("Delete Terminal T1. Are You Sure?", IDYES);
    fixture.view->OnDelete();
    // A logged box is its caption and its text joined by a bar.
    EXPECT_EQ(prompts.Boxes().back(), "Delete Terminal|Delete Terminal T1. Are You Sure?");
    ExpectRecording("DeleteTerminal.txt");
}

TEST_F(Delete, ATerminalOutsideTheListsOnAnOldServerSendsOnlyItsOwnRows)
{
    Start();
    // Changed after the connection is made, so the tree is the usual one and only the deletion
    // sees the older version.
    fixture.server->Version = 8;
    Select(fixture.view->FindTerminalInFolder(3));
    prompts.ExpectBox("Delete Terminal T2", IDYES);
    fixture.view->OnDelete();
    const std::string calls = fixture.CallLines();
    // The whole log is searched, reads included. A bare table name such as TerminalServerGroups
    // therefore also rules out a query for the shadow lists, while "UPDATE BrevaneConfig" rules
    // out only the write.
    for (const char* absent : {"UPDATE BrevaneConfig", "TerminalServerGroups", "ConfigurationOverride", "ArpTable", "TerminalArp"})
        EXPECT_EQ(calls.find(absent), std::string::npos) << absent << "\n" << calls;
    EXPECT_NE(calls.find("DELETE FROM TerminalData WHERE [TerminalId] = 3"), std::string::npos);
}

TEST_F(Delete, AGroupWithYesGoesChildrenFirst)
{
    Start();
    Select(fixture.view->FindTerminalGroup(1));
    prompts.ExpectBox("Do you want to delete the Terminals for Group Lobby as well?", IDYES);
    fixture.view->OnDelete();
    ExpectRecording("DeleteGroupYes.txt");
}

// With No the group goes and its members stay, and the rows returned by IntegrityCheck are then
// shown, one per line, under a fixed heading.
TEST_F(Delete, AGroupWithNoMovesItsMembersUpAndShowsTheIntegrityChanges)
{
    Start();
    Select(fixture.view->FindTerminalGroup(1));
    prompts.ExpectBox("Do you want to delete the Terminals for Group Lobby as well?", IDNO);
    prompts.ExpectBox("The following changes were made : \nT1 lost its group\nT3 lost its group\n", IDOK);
    fixture.view->OnDelete();
    // The first 28 characters are the caption with its bar, so the text, already matched by the
    // expected box, is not repeated.
    EXPECT_EQ(prompts.Boxes().back().substr(0, 28), "Corviskline Integrity Check|");
    ExpectRecording("DeleteGroupNo.txt");
}

// The lock is taken before the question is asked, so a declined deletion has to give it back. A
// lock that could not be taken belongs to someone else and must not be deleted.
TEST_F(Delete, CancelOrALockHeldElsewhereSendsNothingAndLeavesNoLock)
{
    Start();
    // The last field says whether the deletion got its lock: true requires a lock row to be
    // deleted, false forbids it.
    const struct
    {
        HTREEITEM node;
        const char* box;
        int answer;
        bool locks;
    } cases[] = {
        {fixture.view->FindTerminalGroup(1), "delete the Terminals for Group Lobby", IDCANCEL, true},
        {fixture.view->FindUser(101, fixture.view->m_users), "delete the Users for Group Staff", IDCANCEL, true},
        {fixture.view->FindCamera(50, SUB_CAMERA_GROUP, fixture.view->m_cameras), "delete all the Cameras in the group Outdoor", IDCANCEL, true},
        {fixture.view->FindTerminalInFolder(2), "Delete Terminal T1", IDNO, true},
        {fixture.view->FindTerminalInFolder(4), "Unable to Lock Terminal", IDOK, false},
    };
    for (const auto& c : cases) {
        Select(c.node);
        prompts.ExpectBox(c.box, c.answer);
        fixture.view->OnDelete();
        const std::string calls = fixture.CallLines();
        // Deletions go out as a SqlQueries batch and lock statements do not, so this can demand
        // that no batch was sent while the next check still finds the released lock.
        EXPECT_EQ(calls.find("SqlQueries"), std::string::npos) << c.box;
        EXPECT_EQ(calls.find("DELETE FROM Locks") != std::string::npos, c.locks) << c.box;
    }
}

TEST(DeleteAfterALostConnection, IsSaidAsSuchNotAsAnotherConsolesLock)
{
    const struct
    {
        const char* box;
        // A function and not a node, because each round builds its own tree and the node can be
        // looked up only after that round has connected.
        std::function<HTREEITEM(CLeftView&)> node;
    } cases[] = {
        {"Delete Terminal Server ts-a", [](CLeftView& v) { return v.FindTerminalServer(20, v.m_terminalServers); }},
        {"Delete Display Client Watch", [](CLeftView& v) { return v.FindDisplayClient(11, KIND_DISPLAY_CLIENT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // Made anew for each case, since a fixture whose connection was lost cannot serve the next
        // one.
        CScriptedPrompts prompts;
        CTreeFixture fixture{13};
        fixture.Connect();
        // No lock is held by anyone, so a failure to lock can only come from the connection.
        fixture.AnswerLocks();
        // Whatever else the configurations read finds nothing.
        fixture.Answer("", CDataTable());
        fixture.view->GetTreeCtrl().SelectAndNotify(c.node(*fixture.view));
        // The connection is lost while the question is open: every later call fails.
        prompts.ExpectBox(c.box, IDYES, [&] {
            // The earlier answers have to go first, or the calls after the question would still
            // succeed.
            fixture.transport->ForgetAllAnswers();
            fixture.transport->Answer("SqlQuery", "0x800706BE", -1);
            fixture.transport->Answer("Unadvise", "0", -1);
            fixture.transport->ClearCalls();
        });
        prompts.ExpectBox("Connection to Server Lost", IDOK);
        fixture.view->OnDelete();
        // Nothing in the test disconnects the server; the state has to follow from the failed
        // call.
        EXPECT_FALSE(fixture.server->IsConnected());
        EXPECT_EQ(prompts.Boxes().back(), "Corviskline|Connection to Server Lost");
        // This is the statement that takes over a lock held elsewhere, which a lost connection
        // must not lead to.
        EXPECT_EQ(fixture.CallLines().find("REPLACE INTO Locks"), std::string::npos) << "no lock taken over";
    }
}

TEST_F(Delete, EachQuestionHasItsButtonsIconAndDefault)
{
    Start();
    // Each answer declines, so nothing is deleted and one tree serves all the rows.
    const struct
    {
        HTREEITEM node;
        const char* box;
        int answer;
        // The whole style is compared. MB_DEFBUTTON2 puts the default on No in the Yes, No and
        // Cancel boxes of the groups, and the single deletions leave it on Yes. The camera group's
        // box has no warning icon.
        unsigned style;
    } cases[] = {
        {fixture.view->FindTerminalGroup(1), "delete the Terminals for Group Lobby", IDCANCEL, MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2},
        {fixture.view->FindUser(101, fixture.view->m_users), "delete the Users for Group Staff", IDCANCEL,
         MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2},
        {fixture.view->FindCamera(50, SUB_CAMERA_GROUP, fixture.view->m_cameras), "delete all the Cameras in the group Outdoor", IDCANCEL,
         MB_YESNOCANCEL | MB_DEFBUTTON2},
        {fixture.view->FindTerminalInFolder(2), "Delete Terminal T1", IDNO, MB_YESNO | MB_ICONWARNING},
        {fixture.view->FindUser(100, fixture.view->m_users), "Delete User op", IDNO, MB_YESNO | MB_ICONWARNING},
    };
    for (const auto& c : cases) {
        Select(c.node);
        prompts.ExpectBox(c.box, c.answer);
        fixture.view->OnDelete();
        // Ends the test before back() is called on an empty list.
        ASSERT_FALSE(prompts.Styles().empty());
        EXPECT_EQ(prompts.Styles().back(), c.style) << c.box;
    }
}

TEST_F(Delete, AUserAndAUserGroupWithYes)
{
    Start();
    Select(fixture.view->FindUser(100, fixture.view->m_users));
    prompts.ExpectBox("Delete User op. Are You Sure?", IDYES);
    fixture.view->OnDelete();
    // Selecting again empties the log, so the order check and the recording below cover the
    // group's deletion alone.
    Select(fixture.view->FindUser(101, fixture.view->m_users));
    prompts.ExpectBox("Do you want to delete the Users for Group Staff as well?", IDYES);
    fixture.view->OnDelete();
    const std::string calls = fixture.CallLines();
    // User 102 belongs to group 101. Were the statement for 102 missing, find would return npos,
    // the largest value, and the comparison would fail.
    EXPECT_LT(calls.find("DELETE FROM Users WHERE [UserId] = 102"), calls.find("DELETE FROM Users WHERE [UserId] = 101"))
        << "the member before its group";
    ExpectRecording("DeleteUserGroup.txt");
}

TEST_F(Delete, ACameraInUseIsRefusedWhateverTheAnswer)
{
    Start();
    Select(fixture.view->FindCamera(40, SUB_CAMERA, fixture.view->m_cameras));
    // No is answered here and the refusal still follows, so the check for use does not depend on
    // the answer. The group below gets Yes and is refused as well.
    prompts.ExpectBox("Delete Camera Gate. Are You Sure?", IDNO);
    prompts.ExpectBox("Delete Camera Gate. This camera is being used.", IDOK);
    fixture.view->OnDelete();
    Select(fixture.view->FindCamera(50, SUB_CAMERA_GROUP, fixture.view->m_cameras));
    prompts.ExpectBox("delete all the Cameras in the group Outdoor", IDYES);
    prompts.ExpectBox("This camera group or a camera in this group is being used", IDOK);
    fixture.view->OnDelete();
    EXPECT_EQ(fixture.CallLines().find("SqlQueries"), std::string::npos);
}

TEST_F(Delete, AnOverlaysOnlyCameraLeavesTheListZero)
{
    Start();
    std::vector<std::string> batch;
    // Built directly, because OnDelete refuses a camera that is in use and would never reach these
    // updates.
    fixture.view->BuildCameraDeleteSql(*fixture.server, 40, false, false, batch);
    // Overlay 7 lists only camera 40 and is left with '0', not an empty value. Overlay 8 goes from
    // "41;40" to '41'.
    EXPECT_EQ(batch, (std::vector<std::string>{"DELETE FROM Cameras WHERE [CameraId] = 40",
                                               "DELETE FROM CameraTree WHERE [CameraId] = 40",
                                               "UPDATE Overlays SET [Value]='0' WHERE [id] = 7",
                                               "UPDATE Overlays SET [Value]='41' WHERE [id] = 8"}));
}

TEST_F(Delete, TwoTerminalsOfOneShadowListEachLeaveIt)
{
    Start();
    std::vector<std::string> batch;
    // Group 1 holds the terminals 2 and 4, and both are in the list of group 11.
    fixture.view->BuildTerminalDeleteSql(*fixture.server, 1, true, true, batch);
    std::vector<std::string> updates;
    for (const std::string& statement : batch)
        if (statement.rfind("UPDATE TerminalServerGroups", 0) == 0) updates.push_back(statement);
    // Taking 2 out of "4;2;9" leaves '4;9', and taking 4 out of that leaves '9'. The canned answer
    // is "4;2;9" both times, so the builder has to carry its own change forward; otherwise the
    // last update would put terminal 2 back.
    EXPECT_EQ(updates, (std::vector<std::string>{"UPDATE TerminalServerGroups SET [ShadowTerminals]='3' WHERE [id] = 10",
                                                 "UPDATE TerminalServerGroups SET [ShadowTerminals]='4;9' WHERE [id] = 11",
                                                 "UPDATE TerminalServerGroups SET [ShadowTerminals]='9' WHERE [id] = 11"}))
        << "the second removal starts from the first one's list";
}

TEST_F(Delete, OverlaysOnlyCustomOnesAndNoneWithoutTheRow)
{
    Start();
    // Overlay 30 has a Custom row that says NO and is refused with a box. Overlay 31 has no such
    // row and is left alone without one.
    fixture.Answer("WHERE OverlayId = 30 AND Attribute = 'Custom'", MakeTable({{"Value", 1}}, {{"NO"}}));
    fixture.Answer("WHERE OverlayId = 31 AND Attribute = 'Custom'", MakeTable({{"Value", 1}}, {}));
    HTREEITEM entry = Overlay(30);
    Select(entry);
    prompts.ExpectBox("Only custom overlays can be deleted this way.", IDOK);
    fixture.view->OnDelete();
    EXPECT_EQ(prompts.Boxes().back(),
              "Error Deletign Overlay|Only custom overlays can be deleted this way. This is not a custom overlay. Please edit the "
              "Display Client to delete the overlay");
    // No box is announced for this overlay, so a question or an error message would fail the test.
    Select(Overlay(31));
    fixture.view->OnDelete();
    EXPECT_EQ(fixture.CallLines().find("SqlQueries"), std::string::npos);
    // The lock taken for overlay 31 is released although nothing was deleted.
    EXPECT_NE(fixture.CallLines().find("DELETE FROM Locks"), std::string::npos);
}

TEST_F(Delete, ACustomOverlayGoesWithItsOwnersAndItsDisplayClientIsSelected)
{
    Start();
    fixture.Answer("WHERE OverlayId = 30 AND Attribute = 'Custom'", MakeTable({{"Value", 1}}, {{"YES"}}));
    HTREEITEM entry = Overlay(30);
    ASSERT_NE(entry, nullptr);
    // Copied before the deletion, because the nodes in the tree may be gone or rebuilt afterwards.
    const TREEITEMDATA owner = *Data(entry->parent());
    Select(entry);
    prompts.ExpectBox("Delete Overlay Entry. Are You Sure?", IDYES);
    fixture.view->OnDelete();
    ExpectRecording("DeleteOverlay.txt");
    EXPECT_EQ(fixture.document.GetSelectedNode().Id, owner.Id);
    // The kind is compared along with the id, since objects of different kinds can share a number.
    EXPECT_EQ(fixture.document.GetSelectedNode().Kind, owner.Kind);
}

}  // namespace

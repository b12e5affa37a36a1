/*
 * Checks a node's configuration: which names it accepts, how its own and its group's values
 * combine, what it asks about display clients, and how it finishes an edit and tests rights. The
 * nodes are built by the fixture's Node(), which answers the query made during construction and
 * then forgets it, so the recorded calls belong to the test alone. Tests that expect requests
 * queue the replies beforehand and compare the exact SQL. Several also check that no request is
 * made, because the answer is already known or the feature is switched off.
 */
#include "NodeConfiguration.h"
#include "TerminalFixture.h"

#include <gtest/gtest.h>

namespace {

class NodeConfigurationTest : public CTerminalFixture
{
protected:
    // An existing node of the kind, its name-server query answered empty.
    std::unique_ptr<CNodeConfiguration> Node(int kind, const std::string& name = "Lobby")
    {
        // The constructor sends this query, so the reply has to be queued before the node is made.
        transport.Answer("SqlQuery", "0");
        auto node = std::make_unique<CNodeConfiguration>(&server, Item(12, name, kind), 3);
        transport.ClearCalls();
        return node;
    }
};

TEST_F(NodeConfigurationTest, NameRules)
{
    const std::string characters = "Name may use letters, numbers, hyphens (-), and underscores (_) only.";
    // A valid name has an empty message. "Café" passes because letters are not limited to ASCII,
    // and 127 times "é" passes although that is 254 bytes in UTF-8. "Default" is reserved whatever
    // its case, except for the default node itself.
    const struct
    {
        std::string name;
        bool defaultNode;
        std::string message;
    } cases[] = {
        {"Ward-7_b", false, ""},
        {"ward 7", false, characters},
        {"O'Brien", false, characters},
        {"!first", false, characters},
        {"a+b", false, characters},
        {"Café", false, ""},
        {"", false, "Please enter a name"},
        {"Default", false, "Cannot Use Name 'Default'"},
        {"default", false, "Cannot Use Name 'Default'"},
        {"Default", true, ""},
        // The bound counts characters, not bytes.
        {std::string(127, 'w'), false, ""},
        {std::string(128, 'w'), false, "Name may have at most 127 characters."},
        {[] { std::string e; for (int i = 0; i < 127; ++i) e += "é"; return e; }(), false, ""},
        {std::string(10000, 'w'), false, "Name may have at most 127 characters."},
    };
    auto node = Node(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->Name = c.name;
        node->DefaultNode = c.defaultNode;
        // Starts empty for each case, so a valid name must also leave the message untouched.
        std::string message;
        EXPECT_EQ(node->CheckName(message, false), c.message.empty());
        EXPECT_EQ(message, c.message);
        // Must give the same verdict as CheckName, just without the text.
        EXPECT_EQ(node->IsNameValid(false), c.message.empty());
    }
}

TEST_F(NodeConfigurationTest, EffectiveValuesAndWhatAnEditMayChange)
{
    for (int kind : {4, 2}) {
        SCOPED_TRACE(kind);
        auto node = Node(kind);
        // The cast assigns the table part alone, replacing the rows and leaving the rest of the
        // Properties object as it is. "Inherited" has own value A and effective value B from group
        // 7, while "Own" has A for both.
        static_cast<CDataTable&>(node->Properties) =
            Attributes(12, {{1, "Inherited", "A", "B", 7, 0}, {2, "Own", "A", "A", 0, 0}});
        // Attribute names are found regardless of case.
        EXPECT_EQ(node->GetValue("inherited"), "B");
        EXPECT_EQ(node->GetOwnValue("Inherited"), "A");
        // The result is the id of the group, not a plain yes or no.
        EXPECT_EQ(node->IsValueFromGroup("Inherited"), 7);
        EXPECT_EQ(node->GetValue("Own"), "A");
        // A missing attribute reads as an empty string, so HasAttribute is needed to tell it from
        // an empty value.
        EXPECT_EQ(node->GetValue("Absent"), "");
        EXPECT_FALSE(node->HasAttribute("Absent"));

        // Editing an inherited value must not overwrite the node's own one, which stays A.
        node->SetValue("Inherited", "C", true);
        EXPECT_EQ(node->GetOwnValue("Inherited"), "A");
        node->SetValue("Own", "C", true);
        // SetValue does not create attributes; that takes AddAttribute.
        node->SetValue("Absent", "C", true);
        EXPECT_EQ(node->GetValue("Own"), "C");
        EXPECT_FALSE(node->HasAttribute("Absent"));
        // Only a group imposes its values.
        EXPECT_EQ(node->GetUseGroupValue("Own"), kind == 2);

        node->AddAttribute("Added", "v", "integer", true);
        EXPECT_EQ(node->GetValue("Added"), "v");
        EXPECT_EQ(node->GetGroupValue("Added"), "v");
        EXPECT_EQ(node->GetUseGroupValue("Added"), kind == 2);
        // Row state 2 marks a newly added row.
        EXPECT_EQ(node->Properties.GetRowState(node->Properties.FindAttribute("Added")), 2);
    }
}

TEST_F(NodeConfigurationTest, FindWorkstationGroupStepsThroughTheWorkstationClientsOfTheList)
{
    auto node = Node(4);
    // The list [WORKSTATION 1, RDP 2, WORKSTATION 3]; a part that is no number is skipped.
    static_cast<CDataTable&>(node->Properties) = Attributes(12, {{1, "TerminalServerGroup", "1;x;2;3", "1;x;2;3"}});
    // The reply names 1 and 3, so 2 is not a workstation client. The count of -1 lets it serve all
    // the cases below, however often they ask.
    transport.Answer("SqlQuery", RowsReply(Table({"id:int"}, {{"1"}, {"3"}})), -1);
    const struct
    {
        int position;
        bool forward;
        int expected;
    } cases[] = {{-1, true, 0}, {0, true, 2}, {2, true, -1}, {-1, false, 0}, {2, false, 0}, {0, false, -1}};
    // Positions count the parts left once "x" is dropped: 0 is id 1, 1 is id 2, 2 is id 3. Forward
    // from 0 steps over position 1 and gives 2, and forward from 2 finds nothing and gives -1. A
    // start of -1 gives 0 in both directions.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + (c.forward ? " forward" : " backward"));
        EXPECT_EQ(node->FindWorkstationGroup(c.position, c.forward), c.expected);
    }
    ASSERT_FALSE(transport.Calls().empty());
    EXPECT_EQ(transport.Calls().front(), "SqlQuery(\"SELECT [id] FROM TerminalServerGroups WHERE "
                                         "[GroupType]='WORKSTATION' AND [Id] IN (1,2,3)\", 0, 0)");
}

TEST_F(NodeConfigurationTest, DisplayClientQuestionsAskOnlyAboutTheListedClients)
{
    auto node = Node(4);
    static_cast<CDataTable&>(node->Properties) =
        Attributes(12, {{1, "TerminalServerGroup", "4;9", "4;9"}, {2, "UseServerGroups", "YES", "YES"}});
    // The three counts are used in turn: 0 makes the first question false, 2 is returned as it is,
    // and 1 makes the last one true.
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", CountReply(2));
    transport.Answer("SqlQuery", CountReply(1));
    EXPECT_FALSE(node->UsesTerminalServicesGroup());
    EXPECT_EQ(node->GetWorkstationGroupCount(), 2);
    EXPECT_TRUE(node->UsesFallomir());
    EXPECT_EQ(transport.Calls(),
              (std::vector<std::string>{
                  "SqlQuery(\"SELECT count() FROM TerminalServerGroups WHERE [GroupType] IN ('RDP','CDS','METAFRAME') "
                  "AND [Id] IN (4,9)\", 0, 0)",
                  "SqlQuery(\"SELECT count() FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION' AND [Id] IN "
                  "(4,9)\", 0, 0)",
                  "SqlQuery(\"SELECT count() FROM TerminalServerGroups WHERE [Fallomir]=1 AND [Id] IN (4,9)\", 0, 0)"}));

    // Without display clients in use: no query.
    transport.ClearCalls();
    // With the switch off the answers are fixed: yes for terminal services, one workstation
    // client, no for the last question.
    node->SetValue("UseServerGroups", "NO", false);
    EXPECT_TRUE(node->UsesTerminalServicesGroup());
    EXPECT_EQ(node->GetWorkstationGroupCount(), 1);
    EXPECT_FALSE(node->UsesFallomir());
    EXPECT_TRUE(transport.Calls().empty());
}

TEST_F(NodeConfigurationTest, FinishRunsTheIntegrityCheckAndUnlocksOnce)
{
    auto node = Node(4);
    node->LockedByMe = true;
    // Each row becomes one line of the message box, with its markup passed on unchanged.
    transport.Answer("execute", ExecReply(Table({"Change"}, {{"Model set to <b>RK-30-100</b>"}, {"Group removed"}})));
    transport.Answer("SqlQuery", "0");
    prompts.ExpectBox("The following changes were made : \nModel set to <b>RK-30-100</b>\nGroup removed\n", IDOK);
    EXPECT_TRUE(node->Finish(nullptr));
    // The second call still succeeds but must not check, report or unlock again, hence one box and
    // two requests in total.
    EXPECT_TRUE(node->Finish(nullptr));
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    // Boxes are recorded as title, bar and text; 28 characters cover the title and the bar.
    EXPECT_EQ(prompts.Boxes().at(0).substr(0, 28), "Corviskline Integrity Check|");
    EXPECT_EQ(Readable(transport.Calls()),
              "execute(\"IntegrityCheck\", Id: 12)\n"
              "SqlQuery(\"DELETE FROM Locks WHERE [table]='Terminals' AND [object]=12 AND [LockedBy]=7\", 0, 0)\n");
}

TEST_F(NodeConfigurationTest, RightsAreFetchedOnceAndComparedExactly)
{
    auto node = Node(4);
    transport.Answer("GetPermissions", "0 permissions=[\"Connect\", \"edit\"]");
    prompts.ExpectBox("", IDOK);
    // The refused save is what fetches the rights. The two checks after it are answered from the
    // kept list, so the trailing space in "Connect " is enough to miss.
    EXPECT_FALSE(node->SaveWithUI(nullptr));
    EXPECT_EQ(prompts.Boxes(), std::vector<std::string>{"Configuration Error|"});
    EXPECT_FALSE(node->HasPermission("Connect "));
    EXPECT_TRUE(node->HasPermission("edit"));
    // Nothing written, and the rights were asked once.
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"GetPermissions()"});
}

} // namespace

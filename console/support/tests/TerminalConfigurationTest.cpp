/*
 * Drives terminal and group configuration objects against a scripted server: inheritance from
 * groups, validation, copying and saving. A test builds a node from attribute rows, queues the
 * replies its next operation will ask for, runs it, and compares the node's state and the recorded
 * calls with expected text or golden files. Many replies share a key such as SqlQuery, so they
 * must be queued in the order the code asks for them. Checking that no reply is left unused shows
 * that the expected requests were really made.
 */
#include "GoldenDump.h"
#include "TerminalFixture.h"

#include <gtest/gtest.h>

namespace {

class TerminalConfigurationTest : public CTerminalFixture
{
};

TEST_F(TerminalConfigurationTest, ANewTerminalTakesWhatItsGroupImposes)
{
    // After the id, a row gives the name, the node's own value, the effective value, the group the
    // value comes from (0 for none) and whether this group imposes it on its members. Here "color"
    // is imposed, "UseContextKey" is only set for the group itself, and "Permissions" reaches
    // group 5 from group 2. The lower-case "color" must still match the terminal's "Color".
    const CDataTable group = Attributes(5, {{50, "color", "blue", "blue", 0, 1},
                                            {51, "UseContextKey", "NO", "NO", 0, 0},
                                            {52, "Permissions", "", "", 2, 0}});
    auto node = New(5, "", group);
    EXPECT_EQ(node->GetOwnValue("Model"), "RK-30-100");
    EXPECT_EQ(node->GetValue("Brevanes"), "1;2");
    // Imposed by the group (5) or inherited by it (from 2): the parent applies.
    EXPECT_EQ(node->GetValue("Color"), "blue");
    // Inheritance hides the own value without overwriting it: "red" stays stored under the
    // effective "blue".
    EXPECT_EQ(node->GetOwnValue("Color"), "red");
    EXPECT_EQ(node->IsValueFromGroup("Color"), 5);
    // A new terminal names its direct parent, 5, although group 5 has the value from group 2. A
    // later move through SetParentId reports the origin instead, as the next test shows.
    EXPECT_EQ(node->IsValueFromGroup("Permissions"), 5);
    EXPECT_EQ(node->GetValue("UseContextKey"), "YES");
    EXPECT_EQ(node->GetOwnValue("VideoMode"), "1024x768 60Hz 64K Colors");
    // State 2 marks a row that is still to be inserted, so a new node writes its defaults as well
    // as the values someone changed. The copy test below turns rows in this state into INSERT
    // statements.
    for (int64_t row = 0; row < node->Properties.GetRowCount(); ++row) EXPECT_EQ(node->Properties.GetRowState(row), 2);
    ASSERT_EQ(node->Permissions.Rows.GetRowCount(), 1);
    EXPECT_EQ(node->Permissions.Rows.GetInt64(0, "accessgroup"), 1);
}

TEST_F(TerminalConfigurationTest, AChangeOfGroupRecomputesInheritedValues)
{
    // The node starts in group 3 with a mix of rows: "Imposed" and "Passed" are its own, while
    // "Free" and "Untouched" show "old" from group 3 over an own value of "own".
    auto node = Existing(12, 3,
                         Attributes(12, {{1, "Imposed", "own", "own"},
                                         {2, "Passed", "own", "own"},
                                         {3, "Free", "own", "old", 3},
                                         {4, "Untouched", "own", "old", 3}}));
    // Group 9 imposes one attribute, passes one on from its own group 2, and leaves one free.
    transport.Answer("execute", ExecReply(Attributes(9, {{90, "imposed", "g", "g", 0, 1},
                                                         {91, "Passed", "g", "h", 2, 0},
                                                         {92, "Free", "g", "g", 0, 0}})));
    transport.Answer("execute", "0");
    node->SetParentId(9);
    // "Imposed" takes 9's own value because 9 imposes it. "Passed" takes the effective "h", not
    // the own "g", and keeps 2 as its origin. "Free" is known to 9 but neither imposed nor
    // inherited there, so the link to 3 is dropped and the own value applies again. "Untouched"
    // does not occur in group 9 and keeps both its link to 3 and its value.
    const struct
    {
        const char* attribute;
        int64_t fromGroup;
        const char* effective;
    } moved[] = {{"Imposed", 9, "g"}, {"Passed", 2, "h"}, {"Free", 0, "own"}, {"Untouched", 3, "old"}};
    for (const auto& c : moved) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(node->IsValueFromGroup(c.attribute), c.fromGroup);
        EXPECT_EQ(node->GetValue(c.attribute), c.effective);
        EXPECT_EQ(node->GetOwnValue(c.attribute), "own");
    }
    EXPECT_EQ(Readable(transport.Calls()), "execute(\"TerminalProps\", id: 9)\nexecute(\"ModuleList\", Id: 12)\n");

    // Out of every group: what applied becomes the node's own.
    transport.Answer("execute", "0");
    // Both -1 and 0 mean no group, and 0 is what gets stored. Leaving must not change what the
    // terminal does, so the effective "g" and "h" replace the own values that were hidden until
    // now; "Free" was no longer inherited and keeps "own".
    node->SetParentId(-1);
    EXPECT_EQ(node->GetParentId(), 0);
    for (const char* attribute : {"Imposed", "Passed", "Untouched"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(node->IsValueFromGroup(attribute), 0);
    }
    EXPECT_EQ(node->GetOwnValue("Imposed"), "g");
    EXPECT_EQ(node->GetOwnValue("Passed"), "h");
    EXPECT_EQ(node->GetOwnValue("Free"), "own");
}

TEST_F(TerminalConfigurationTest, DefaultMacIsTheFirstFreeUnknownName)
{
    const struct
    {
        std::vector<int> used;
        std::string expected;
    } cases[] = {{{0, 1}, "UNKNOWNMAC2"}, {{1}, "UNKNOWNMAC0"}, {{}, "UNKNOWNMAC0"}};
    auto node = Existing(12, 0, Attributes(12, {}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Replies are keyed by the full query, number included, so the result depends on which
        // names are asked about and not on how often. With {1} in use, number 0 is free at once
        // and the search stops there; the replies for 1 and 2 stay queued, which is why they are
        // cleared before the next case.
        for (int n = 0; n <= 2; ++n) {
            const bool used = std::find(c.used.begin(), c.used.end(), n) != c.used.end();
            transport.Answer("SqlQuery(\"SELECT count() FROM Terminals WHERE [Attribute]='MAC' AND [Value]='UNKNOWNMAC" +
                                 std::to_string(n) + "'\", 0, 0)",
                             CountReply(used ? 1 : 0));
        }
        EXPECT_EQ(node->GetDefaultMac(), c.expected);
        transport.ClearAnswers();
    }
}

TEST_F(TerminalConfigurationTest, ValidationTexts)
{
    const std::string noServer = "Must have at least one terminal server";
    // Two pairs matter most. An empty own TerminalServer passes when the effective value is "3"
    // from group 4, so the rule looks at effective values. With UseServerGroups on, a filled
    // TerminalServer no longer counts, because the terminal then needs server groups instead.
    const struct
    {
        std::vector<AttributeRow> rows;
        std::string message;
    } cases[] = {
        {{{1, "UsePublishedApp", "YES", "YES"}}, "Must fill in published application name"},
        {{{1, "UsePublishedApp", "YES", "YES"}, {2, "PublishedAppName", "a;b", "a;b"}},
         "Published Application cannot contain semi-colons"},
        {{{1, "UsePublishedApp", "YES", "YES"}, {2, "PublishedAppName", "Word", "Word"}}, ""},
        {{{1, "UseContextKey", "YES", "YES"}}, ""},
        {{{1, "UseContextKey", "NO", "NO"}, {2, "TerminalServer", "", ""}}, noServer},
        {{{1, "UseContextKey", "NO", "NO"}, {2, "TerminalServer", "", "3", 4}}, ""},
        {{{1, "UseContextKey", "NO", "NO"}, {2, "UseServerGroups", "YES", "YES"}, {3, "TerminalServer", "3", "3"}}, noServer},
    };
    auto node = Existing(12, 0, Attributes(12, {}));
    node->Name = "T12";
    transport.Answer("GetPermissions", kEditRights);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Assigning through the base reference replaces only the table part of Properties;
        // whatever the derived object holds besides stays as the fixture set it up.
        static_cast<CDataTable&>(node->Properties) = Attributes(12, c.rows);
        std::string message;
        EXPECT_EQ(node->Validate(&message, true), c.message.empty());
        EXPECT_EQ(message, c.message);
    }

    // Every WORKSTATION display client needs workstations; the last one failing is named.
    static_cast<CDataTable&>(node->Properties) = Attributes(
        12, {{1, "UseContextKey", "NO", "NO"}, {2, "UseServerGroups", "YES", "YES"}, {3, "TerminalServerGroup", "1;2;3;4", "1;2;3;4"}});
    static_cast<CDataTable&>(node->Overrides) =
        Table({"OverrideObjectType", "OverrideObjectId:int", "Attribute", "Value"},
              {{"TerminalServerGroup", "1", "Workstations", "ws1"}, {"TerminalServerGroup", "3", "Workstations", ""}});
    // Passing false to Validate adds the name check, whose count query comes before the one that
    // lists the display clients. Both are SqlQuery calls, so swapping these two replies would feed
    // each query the wrong table.
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name", "GroupType"}, {{"1", "North", "WORKSTATION"},
                                                                                   {"2", "Citrix", "METAFRAME"},
                                                                                   {"3", "South", "WORKSTATION"},
                                                                                   {"4", "West", "WORKSTATION"}})));
    std::string message;
    EXPECT_FALSE(node->Validate(&message, false));
    EXPECT_EQ(message, "Display client 'West' must have at least one workstation");
}

TEST_F(TerminalConfigurationTest, GroupValidationChecksOnlyWhatTheGroupImposes)
{
    auto group = Existing<CGroupConfiguration>(20, 0, Attributes(20, {}), 2);
    group->Name = "bad name";
    transport.Answer("GetPermissions", kEditRights);
    static_cast<CDataTable&>(group->Properties) = Attributes(20, {{1, "TerminalServer", "", ""}});
    std::string message;
    // The name rules give no text for a group; skipping them passes it.
    EXPECT_FALSE(group->Validate(&message, false));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(group->Validate(&message, true));
    // The empty TerminalServer was acceptable while it concerned only the group. Once it is
    // imposed, members would receive it, so the rule for terminals applies to the group too.
    group->SetUseGroupValue("TerminalServer", true);
    EXPECT_FALSE(group->Validate(&message, true));
    EXPECT_EQ(message, "Must have at least one terminal server");
    EXPECT_EQ(group->GetDefaultMac(), "GROUP");
}

TEST_F(TerminalConfigurationTest, VersionEightAddsTheSixtyNineMonitorAttributesThatAreMissing)
{
    auto node = Existing(12, 0, Attributes(12, {{1, "NumberOfMonitors", "1", "1"}, {2, "MainMonitor", "2", "2"}}));
    server.Version = 8;
    // With a single monitor nothing is added. Raising NumberOfMonitors to 2 is what makes the
    // second call below extend the table.
    node->AddExtendedDefaults();
    EXPECT_EQ(node->Properties.GetRowCount(), 2);
    node->SetValue("NumberOfMonitors", "2", false);
    node->AddExtendedDefaults();
    // The count is 68 because MainMonitor is already among the node's rows: it is neither added
    // twice nor reset, and keeps its "2". Calling this again is therefore harmless to values
    // already set.
    EXPECT_EQ(node->Properties.GetRowCount(), 2 + 68);
    EXPECT_EQ(node->GetValue("MainMonitor"), "2");
    std::string dump;
    // Starts at row 2 to leave out the two rows the test supplied, so that the golden file lists
    // just what was added.
    for (int64_t row = 2; row < node->Properties.GetRowCount(); ++row)
        dump += node->Properties.GetString(row, "Attribute") + " " + node->Properties.GetString(row, "Type") + " '" +
                node->GetValue(node->Properties.GetString(row, "Attribute")) + "'\n";
    ExpectGolden("support", "MonitorAttributesVersion8.txt", dump);
    EXPECT_TRUE(transport.Calls().empty());

    // From version 9 the server names them.
    server.Version = 9;
    // The reply offers "1" for MainMonitor, yet the node keeps "2": the server's values serve as
    // defaults for attributes the node lacks, such as Screen9_Width.
    transport.Answer("execute", ExecReply(Table({"Attribute", "Value", "Type"}, {{"MainMonitor", "1", "integer"}, {"Screen9_Width", "0", "integer"}})));
    node->AddExtendedDefaults();
    EXPECT_EQ(node->GetValue("MainMonitor"), "2");
    EXPECT_EQ(node->GetValue("Screen9_Width"), "0");
}

TEST_F(TerminalConfigurationTest, CopyKeepsTheIdentityOfTheTarget)
{
    for (const bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        // Permissions and Schedule come from group 8, so the copy has no access groups of its own
        // to replace and no SqlQuery reply is queued. The next test covers a node whose
        // Permissions are its own.
        auto node = Existing(12, 0,
                             Attributes(12, {{1, "Name", "Mine", "Mine"},
                                             {2, "MAC", "", ""},
                                             {3, "Type", "Terminal", "Terminal"},
                                             {4, "Model", "RK-30-100", "RK-30-100"},
                                             {5, "Color", "red", "red"},
                                             {6, "Permissions", "", "", 8},
                                             {7, "Schedule", "", "", 8}}));
        node->IsNew = fresh;
        transport.Answer("execute", ExecReply(Attributes(30, {{1, "Name", "Other", "Other"},
                                                              {2, "MAC", "00:11", "00:11"},
                                                              {3, "Type", "Group", "Group"},
                                                              {4, "Model", "RK-40", "RK-40"},
                                                              {5, "Color", "blue", "navy", 2, 1}})));
        transport.Answer("execute", "0");
        node->CopyFrom(30);
        EXPECT_EQ(node->GetValue("Name"), "Mine");
        // An empty MAC is kept as well. Taking "00:11" from the source would leave two terminals
        // with the same address.
        EXPECT_EQ(node->GetValue("MAC"), "");
        EXPECT_EQ(node->GetValue("Type"), "Terminal");
        // The model may only follow the source while the terminal is still new; an existing one
        // keeps the model it was created with.
        EXPECT_EQ(node->GetValue("Model"), fresh ? "RK-40" : "RK-30-100");
        // The source shows "navy" over its own "blue". The copy stores the effective value as the
        // target's own, so the target looks like the source without being in the source's group.
        EXPECT_EQ(node->GetOwnValue("Color"), "navy");
        transport.ClearAnswers();
    }
}

TEST_F(TerminalConfigurationTest, CopyTakesTheSourcesAccessGroupsAsNewRows)
{
    auto node = Existing(12, 0, Attributes(12, {{1, "Permissions", "", ""}, {2, "Schedule", "", "", 8}}));
    node->Permissions.Rows = Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"}, {{"70", "terminal", "12", "1"}});
    node->Permissions.Rows.AddKeyColumn("id");
    // Permissions belongs to the source itself here, so its access groups are fetched: first the
    // list of groups, then the rows of terminal 30, then the table's schema. The three SqlQuery
    // replies have to stay in that order.
    transport.Answer("execute", ExecReply(Attributes(30, {{1, "Permissions", "", "", 0}})));
    transport.Answer("execute", "0");
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name", "SystemGroup:int"}, {{"1", "Unrestricted", "1"}, {"4", "Ward", "0"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"},
                                                 {{"80", "terminal", "30", "1"}, {"81", "terminal", "30", "4"}})));
    transport.Answer("SqlQuery", SchemaReply({{"id", "integer", 1}, {"objecttype", "text", 0}, {"objectid", "integer", 0},
                                              {"accessgroup", "integer", 0}}));
    node->CopyFrom(30);
    EXPECT_TRUE(transport.Unused().empty());
    const CDataTable& rows = node->Permissions.Rows;
    ASSERT_EQ(rows.GetRowCount(), 2);
    for (int64_t row = 0; row < 2; ++row) {
        EXPECT_EQ(rows.GetInt64(row, "objectid"), 12);
        EXPECT_EQ(rows.GetRowState(row), 2);
    }
    EXPECT_EQ(rows.GetInt64(1, "accessgroup"), 4);
    std::vector<std::string> statements;
    rows.BuildSaveSql("Permissions", false, statements);
    // Group 1 was already assigned through row 70, but the whole set is replaced: the old row is
    // deleted by its key and groups 1 and 4 are inserted for object 12. The ids 80 and 81 belong
    // to the source's rows, so the INSERT statements leave the id out for the server to assign.
    EXPECT_EQ(statements, (std::vector<std::string>{
                              "DELETE FROM Permissions WHERE [id]=70",
                              "INSERT INTO Permissions ([objecttype],[objectid],[accessgroup]) VALUES ('terminal',12,1)",
                              "INSERT INTO Permissions ([objecttype],[objectid],[accessgroup]) VALUES ('terminal',12,4)"}));
}

// Replies to the lookup that opens the save of an existing node: a row means the terminal is still
// on the server, an empty table that it is gone.
const std::string kTreeRow = RowsReply(Table({"TerminalId:int"}, {{"1"}}));
const std::string kNoRow = RowsReply(Table({"TerminalId:int"}, {}));

TEST_F(TerminalConfigurationTest, ASaveSendsEachPartInItsOrder)
{
    auto node = Existing(12, 3,
                         Attributes(12, {{1, "Name", "T12", "T12"}, {2, "Color", "red", "red"}, {3, "Schedule", "NO", "NO"}}));
    // The apostrophe here and the one in the module's ModId put the quoting of values into the
    // golden file.
    node->SetValue("Color", "it's green", false);
    // Setting the field directly marks the node as moved without the reload of group attributes
    // that SetParentId would do, so no reply for group 9 is needed.
    node->NewParentId = 9;
    CModuleConfiguration module(&server);
    module.InstallId = 5;
    module.ModId = "m'1";
    module.Properties.push_back({"Speed", "", "fast", "string", "", false, true});
    node->Modules.push_back(module);
    node->Permissions.Rows = Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"}, {{"70", "terminal", "12", "1"}});
    node->Permissions.Rows.AddKeyColumn("id");
    CTableIdArray groups;
    groups.Add(4);
    node->Permissions.SetGroups(groups);
    static_cast<CDataTable&>(node->Overrides) =
        Table({"Id:int", "ObjectType", "ObjectId:int", "OverrideObjectType", "OverrideObjectId:int", "Attribute", "Value"},
              {{"80", "Terminal", "12", "TerminalServerGroup", "4", "Workstations", "ws1"}});
    node->Overrides.AddKeyColumn("Id");
    // SetOverrideObject picks the object that SetAttribute then writes to, so it has to come
    // first. The stored "ws1" for server group 4 becomes "ws2".
    node->Overrides.SetOverrideObject("TerminalServerGroup", 4);
    node->Overrides.SetAttribute("Workstations", "ws2");

    transport.Answer("SqlQuery", kTreeRow, 2);
    transport.Answer("GetPermissions", kEditRights);
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", "0");
    transport.Answer("SqlQueries", "0 retcode=0");
    transport.Answer("SqlQuery", "0");
    transport.Answer("SqlQueries", "0 retcode=0", 3);
    transport.Answer("SqlQuery", "0");
    transport.Answer("execute", "0");
    EXPECT_TRUE(node->SaveWithUI(nullptr));
    EXPECT_TRUE(transport.Unused().empty());
    ExpectGolden("support", "TerminalSaveCalls.txt", Readable(transport.Calls()));
    // A finished save must leave nothing pending: the move is settled and the changed Color row is
    // back in state 0, otherwise the next save would send them again.
    EXPECT_FALSE(node->IsMoved());
    EXPECT_EQ(node->Properties.GetRowState(1), 0);
    // The inheritance columns stay on the object.
    EXPECT_GE(node->Properties.FindColumnIndex("ValueFromGroup"), 0);
}

TEST_F(TerminalConfigurationTest, ARefusedNewTerminalStaysOpenAndIsNeverCreatedTwice)
{
    auto node = New(0, "RK-40", Attributes(0, {}));
    node->SetName("Ward7");
    // Queues what validation asks before writing. Only a node that should already exist is looked
    // up first; the count of 0 then says that no other terminal uses the name.
    const auto scriptValidation = [&](bool exists) {
        if (exists) transport.Answer("SqlQuery", kTreeRow);
        transport.Answer("SqlQuery", CountReply(0));
    };
    transport.Answer("GetPermissions", "0 permissions=[\"Connect\", \"Create Terminals\", \"Edit Terminals\"]");
    scriptValidation(false);
    // This count answers the search for a free default MAC, which yields UNKNOWNMAC0, and the row
    // id 40 in the next reply becomes the terminal's id.
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", RowsReply(Table({"last_insert_rowid():int"}, {{"40"}})));
    // The refusal arrives after the terminal itself was created. The remaining parts are still
    // sent, as the replies below are used up too, but the save reports false.
    transport.Answer("SqlQueries", "0 retcode=23");
    transport.Answer("SqlQueries", "0 retcode=0");
    transport.Answer("execute", "0");
    transport.Answer("SqlQuery", "0");
    prompts.ExpectBox("You do not have permission to perform this action.", IDOK);
    EXPECT_FALSE(node->SaveWithUI(nullptr));
    EXPECT_TRUE(transport.Unused().empty());
    // The node must remember that it exists under id 40 even though the save failed; staying new
    // would make the second try create another terminal.
    EXPECT_FALSE(node->IsNew);
    EXPECT_EQ(node->GetId(), 40);
    EXPECT_EQ(node->GetOwnValue("MAC"), "UNKNOWNMAC0");
    const std::string first = Readable(transport.Calls());
    transport.ClearCalls();

    // The second try finds the node and sends what is still unsaved, for the same id.
    scriptValidation(true);
    transport.Answer("SqlQueries", "0 retcode=0");
    transport.Answer("execute", "0");
    transport.Answer("SqlQuery", "0");
    EXPECT_TRUE(node->SaveWithUI(nullptr));
    EXPECT_TRUE(transport.Unused().empty());
    ExpectGolden("support", "TerminalRefusedThenSaved.txt", first + "--\n" + Readable(transport.Calls()));
}

TEST_F(TerminalConfigurationTest, AVanishedTerminalIsCreatedAgainInFull)
{
    auto node = Existing(12, 0,
                         Attributes(12, {{1, "Name", "T12", "T12"}, {2, "MAC", "00:0A", "00:0A"}, {3, "Color", "red", "blue", 2}}));
    node->Permissions.Rows = Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"}, {{"70", "terminal", "12", "4"}});
    node->Permissions.Rows.AddKeyColumn("id");
    node->Permissions.ObjectType = "terminal";
    node->Permissions.ObjectId = 12;
    CModuleConfiguration own(&server);
    own.InstallId = 5;
    own.ModId = "7";
    own.Order = 1;
    own.Properties.push_back({"Speed", "", "fast", "string", "", false, false});
    // The two modules differ in InstallId and in their FromGroup flags, so the golden file shows
    // how a re-creation treats a module of the node's own beside one it gets from its group.
    CModuleConfiguration inherited = own;
    inherited.InstallId = 6;
    inherited.FromGroup = true;
    inherited.Properties.front().FromGroup = true;
    node->Modules.assign({own, inherited});

    transport.Answer("SqlQuery", kNoRow);
    prompts.ExpectBox("This terminal no longer exists. Do you want to create it?", IDNO);
    EXPECT_FALSE(node->SaveWithUI(nullptr));
    // Answering No ends the save after the lookup, before anything is written.
    EXPECT_EQ(transport.Calls().size(), 1u);
    transport.ClearCalls();

    transport.Answer("SqlQuery", kNoRow);
    prompts.ExpectBox("This terminal no longer exists. Do you want to create it?", IDYES);
    transport.Answer("GetPermissions", kEditRights);
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", RowsReply(Table({"last_insert_rowid():int"}, {{"41"}})));
    transport.Answer("SqlQueries", "0 retcode=0");
    transport.Answer("SqlQuery", RowsReply(Table({"InstallId:int"}, {})));
    // The new module's id travels inside a serialized table as its last insert row id, not as a
    // column. It has to replace the old InstallId of 5, which is checked at the end.
    transport.Answer("SqlQuery", "0 retcode=0 results=" + [] {
        CDataTable inserted = Table({"n:int"}, {});
        inserted.SetLastInsertRowId(90);
        std::string bytes;
        inserted.ToBuffer(bytes);
        return QuoteText(bytes);
    }());
    transport.Answer("SqlQuery", "0");
    transport.Answer("SqlQueries", "0 retcode=0", 2);
    transport.Answer("SqlQuery", "0");
    transport.Answer("execute", "0");
    transport.Answer("SqlQuery", "0");
    EXPECT_TRUE(node->SaveWithUI(nullptr));
    EXPECT_TRUE(transport.Unused().empty());
    EXPECT_EQ(prompts.Boxes().at(1), "Invalid terminal|This terminal no longer exists. Do you want to create it?");
    ExpectGolden("support", "TerminalCreatedAgain.txt", Readable(transport.Calls()));
    EXPECT_EQ(node->Modules.front().InstallId, 90);
}

TEST_F(TerminalConfigurationTest, ScheduleDeletionsFollowWhatTheNodeImposes)
{
    // Events of the node itself go when its schedule is NO; events of members go when the group
    // imposes its schedule, whatever the value. With NO imposed that is 21, 22 and then 20; with
    // YES imposed the group keeps its own events and only 21 and 22 are cleared. Without members,
    // YES leaves nothing to delete and no statement is expected.
    const struct
    {
        std::string schedule;
        int impose;
        bool members;
        std::string statement;
    } cases[] = {
        {"NO", 0, true, "DELETE FROM ScheduledEvents WHERE [ObjectType]='terminal' AND [ObjectId] IN (20)"},
        {"NO", 1, true, "DELETE FROM ScheduledEvents WHERE [ObjectType]='terminal' AND [ObjectId] IN (21,22,20)"},
        {"NO", 1, false, "DELETE FROM ScheduledEvents WHERE [ObjectType]='terminal' AND [ObjectId] IN (20)"},
        {"YES", 1, true, "DELETE FROM ScheduledEvents WHERE [ObjectType]='terminal' AND [ObjectId] IN (21,22)"},
        {"YES", 1, false, ""},
        {"YES", 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schedule + std::to_string(c.impose) + (c.members ? " members" : ""));
        // Rebuilt for every case because an earlier one may have removed node 21. Terminal 22
        // hangs below 21, so members are found at any depth, and removing 21 leaves group 20
        // without descendants.
        server.TerminalTree.Clear();
        server.TerminalTree.Build(Table({"TerminalId:int", "ParentId:int"}, {{"20", "0"}, {"21", "20"}, {"22", "21"}}),
                                  "ParentId", "TerminalId");
        if (!c.members) server.TerminalTree.RemoveNode(21);
        auto group = Existing<CGroupConfiguration>(20, 0, Attributes(20, {{1, "Schedule", c.schedule, c.schedule, 0, c.impose}}), 2);
        transport.Answer("GetPermissions", kEditRights);
        // The full statement is the key, so a different id list or order would leave this reply
        // unused and fail the check below.
        if (!c.statement.empty()) transport.Answer("SqlQuery(\"" + c.statement + "\", 0, 0)", "0");
        transport.Answer("execute", "0");
        EXPECT_TRUE(group->Write(nullptr));
        EXPECT_TRUE(transport.Unused().empty());
    }
}

TEST_F(TerminalConfigurationTest, AConnectionLostWhileWritingEndsTheSave)
{
    auto node = Existing(12, 0, Attributes(12, {{1, "Color", "red", "red"}}));
    node->Name = "T12";
    node->SetValue("Color", "green", false);
    transport.Answer("SqlQuery", kTreeRow);
    transport.Answer("GetPermissions", kEditRights);
    transport.Answer("SqlQuery", CountReply(0));
    // An error code in place of the usual "0 retcode=" reply stands for the broken connection;
    // nothing is queued after it because the save must stop here.
    transport.Answer("SqlQueries", "0x800706be");
    prompts.ExpectBox("Connection to Server Lost", IDOK);
    // True means that the save is over, not that the data was written. A refusal, by contrast,
    // returns false and leaves the node open for another try.
    EXPECT_TRUE(node->SaveWithUI(nullptr));
    EXPECT_EQ(prompts.Boxes().back(), "COM Error|Connection to Server Lost");
}

} // namespace

#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TerminalServerConfiguration.h"
#include "TerminalServerData.h"
#include "TerminalServerList.h"
#include "TerminalServerSelection.h"

#include <gtest/gtest.h>

namespace {

CDataTable TerminalServers()
{
    CDataTable rows = Table({"Id:int", "Name", "IPAddress"},
                            {{"1", "Alpha", "10.1.1.1"}, {"2", "Beta", "10.1.1.2"}, {"3", "Gamma", "HOST.example"}});
    rows.AddKeyColumn("Id");
    return rows;
}

class ServerConfigurationTest : public ::testing::Test
{
protected:
    // A terminal-server list of the three servers, its name-server setting as given.
    std::unique_ptr<CTerminalServerConfiguration> List(bool nameServer)
    {
        transport.Answer("SqlQuery", nameServer ? RowsReply(Table({"NameServer"}, {{"ns1"}})) : "0");
        auto list = std::make_unique<CTerminalServerConfiguration>(&server);
        list->Rows = TerminalServers();
        transport.ClearCalls();
        return list;
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(ServerConfigurationTest, DisplayNames)
{
    auto list = List(false);
    EXPECT_EQ(list->FormatDisplayName("Alpha", "10.1.1.1"), "Alpha (10.1.1.1)");
    EXPECT_EQ(list->FormatDisplayName("Alpha", ""), "Alpha");
    EXPECT_EQ(list->GetDisplayName(2), "Beta (10.1.1.2)");
    EXPECT_EQ(list->GetDisplayNameAt(2), "Gamma (HOST.example)");
    EXPECT_EQ(list->GetDisplayName(9), "");
    list->AddressColumn.clear();
    EXPECT_EQ(list->GetDisplayName(2), "Beta");
    auto named = List(true);
    EXPECT_TRUE(named->UsesNameServer());
    EXPECT_EQ(named->GetDisplayName(1), "Alpha");
}

TEST_F(ServerConfigurationTest, RemovingAServerTakesOnlyItsIdOutOfTheTerminals)
{
    auto list = List(false);
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "Value"}, {{"1", "3;5;7"}, {"2", "5"}, {"4", "5;x"}})));
    transport.Answer("SqlQueries", "0 retcode=0");
    EXPECT_EQ(list->RemoveServerFromTerminals(5), 0);
    EXPECT_EQ(transport.Calls(),
              (std::vector<std::string>{
                  "SqlQuery(\"SELECT [Id],[Value] FROM Terminals WHERE [Attribute]='TerminalServer' AND "
                  "listcontains(5,Value,';')\", 0, 0)",
                  "SqlQueries([\"UPDATE Terminals SET [Value]='3;7' WHERE [Id]=1\", \"UPDATE Terminals SET [Value]='' "
                  "WHERE [Id]=2\", \"UPDATE Terminals SET [Value]='' WHERE [Id]=4\"], \"\")"}));
}

TEST_F(ServerConfigurationTest, ATerminalUsesAServerOnlyThroughTheListItHasInUse)
{
    auto list = List(false);
    const CDataTable found = Table({"TerminalId:int"}, {{"10"}, {"11"}});
    // Terminal 10 lists server 5 but uses display clients; terminal 11 uses servers, not 5.
    CDataTable resolved = Attributes(10, {{1, "UseServerGroups", "YES", "YES"}, {2, "TerminalServer", "5", "5"}});
    const CDataTable second = Attributes(11, {{3, "UseServerGroups", "NO", "NO"}, {4, "TerminalServer", "5", "15;25", 2}});
    resolved.AppendRows(second, 0, 2);
    transport.Answer("SqlQuery", RowsReply(found));
    transport.Answer("execute", ExecReply(resolved));
    EXPECT_FALSE(list->IsUsedByTerminals(5));
    EXPECT_EQ(ReadableCall(transport.Calls().at(1)),
              "execute(\"TerminalProps\", id,Property: 10,TerminalServer | 11,UseServerGroups)");

    CDataTable using25 = resolved;
    transport.Answer("SqlQuery", RowsReply(found));
    transport.Answer("execute", ExecReply(using25));
    EXPECT_TRUE(list->IsUsedByTerminals(25));

    // In use by a display client alone.
    transport.Answer("SqlQuery", RowsReply(Table({"TerminalId:int"}, {})));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int"}, {{"4"}})));
    EXPECT_TRUE(list->IsInUse(7));
    EXPECT_EQ(transport.Calls().back(),
              "SqlQuery(\"SELECT [id] FROM TerminalServerGroups WHERE listcontains(7,TerminalServers,';')\", 0, 0)");
}

TEST_F(ServerConfigurationTest, AddressChecksAndValidation)
{
    const struct
    {
        bool nameServer;
        int64_t id;
        std::string name;
        std::string address;
        std::string message;
    } cases[] = {
        {false, 2, "Beta", "10.1.1.2", ""},
        {false, 2, "Beta", "10.1.1.1", "IP Address is already used on server 'Alpha'"},
        {false, 9, "New", "host.EXAMPLE", "IP Address is already used on server 'Gamma'"},
        {false, 9, "New", "10.1.1.300", "Please enter a valid IP Address"},
        {false, 9, "New", "0.0.0.0", "Please enter a valid IP Address"},
        {false, 9, "", "10.1.1.9", "Please enter a terminal server name"},
        {true, 9, "New", "", ""},
        {true, 9, "New", "10.1.1.1", ""},
        {true, 9, "", "", "Please enter a terminal server name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.address);
        auto list = List(c.nameServer);
        CTerminalServerData edited(&server);
        edited.Attach(list.get(), c.id);
        edited.SetString(0, "Name", c.name);
        edited.SetString(0, "IPAddress", c.address);
        std::string message;
        EXPECT_EQ(edited.Validate(message), c.message.empty());
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ServerConfigurationTest, AnEditedServerIsCommittedBackIntoItsList)
{
    auto list = List(false);
    CTerminalServerData existing(&server);
    existing.Attach(list.get(), 2);
    EXPECT_EQ(existing.ListRow, 1);
    existing.SetString(0, "Name", "Beta2");
    existing.Commit();
    CTerminalServerData added(&server);
    added.Attach(list.get(), -1);
    EXPECT_EQ(added.ListRow, -1);
    added.SetString(0, "Name", "Delta");
    added.Commit();
    ASSERT_EQ(list->Rows.GetRowCount(), 4);
    EXPECT_EQ(list->GetName(2), "Beta2");
    EXPECT_EQ(list->GetName(-1), "Delta");
}

TEST_F(ServerConfigurationTest, SelectionSplitAndFilter)
{
    CTerminalServerSelection selection;
    selection.Rows = TerminalServers();
    CTableIdArray chosen;
    for (int64_t id : {3, 8, 1}) chosen.Add(id);
    selection.SetSelection(chosen);
    CTableIdArray kept;
    CTableIdArray others;
    selection.GetSelectionSplit(kept, others);
    EXPECT_EQ(kept.ToString(), "3;1");
    EXPECT_EQ(others.ToString(), "2");

    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers");
    selection.SetFilter(true, true, false, false);
    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers WHERE [LoadBalanced]=1 AND [RDP]=1");
    selection.SetFilter(false, false, false, false);
    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers");
}

TEST_F(ServerConfigurationTest, NameListsSkipPartsThatAreNoIds)
{
    CTerminalServerList names(&server);
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "Name"}, {{"3", "Gamma"}, {"7", "Eta"}})));
    names.SetFromIdList("3; x ;3;7;0;9");
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"Gamma", "Eta", "", ""}));
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"SqlQuery(\"SELECT [Id],[Name] FROM TerminalServers\", 0, 0)"});

    const CDataTable mine = Table({"UserId:int", "Value"}, {{"3", "Ann"}});
    CTerminalServerList users(&server, "Users", "UserId", "Value");
    users.SetLookupTable(&mine);
    users.AddById(3);
    EXPECT_EQ(users.front(), "Ann");
}

TEST_F(ServerConfigurationTest, FindGroupsContainingMatchesTheColumnExactly)
{
    auto list = List(false);
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "GroupType", "TerminalServers"},
                                                 {{"1", "RDP", "2;5"}, {"2", "rdp", "5"}, {"3", "RDP", "15"}, {"4", "RDP", "5"}})));
    CTableIdArray groups;
    groups.Add(9);
    list->FindGroupsContaining(false, 5, "GroupType", "RDP", groups);
    EXPECT_EQ(groups.ToString(), "9;1;4");
    list->FindGroupsContaining(true, 5, "GroupType", "RDP", groups);
    EXPECT_EQ(transport.Calls().size(), 1u);
}

} // namespace

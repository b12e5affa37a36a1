#include "MonitorHandlerFixture.h"

#include "GroupTrees.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

class MonitorSessionQueries : public MonitorHandlerTest
{
protected:
    void AddNode(const char* tree, const char* table, const char* key, int64_t id, int64_t parent,
                 const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        Exec(std::string("Insert into ") + tree + " (" + key + ", ParentId) values (" + std::to_string(id) + ", " +
             std::to_string(parent) + ")");
        for (const auto& [name, value] : attributes)
            Exec(std::string("Insert into ") + table + " (" + key + ", Attribute, Value) values (" + std::to_string(id) +
                 ", '" + name + "', '" + value + "')");
    }
    void RebuildTrees()
    {
        GetServerGroupTrees().Rebuild(Select("Select * from Tree"), Select("Select * from UserTree"),
                                      Select("Select * from CameraTree"));
    }
    MonitorReply Ask(CTerminalMonitorThread& session, uint16_t code, uint16_t flags, const std::string& request)
    {
        const std::optional<MonitorReply> reply = Exchange(session, code, flags, request);
        EXPECT_TRUE(reply) << request;
        return reply.value_or(MonitorReply{});
    }
};

TEST_F(MonitorSessionQueries, TerminalColumnsComeFromStatisticsAndAttributes)
{
    AddNode("Tree", "Terminals", "TerminalId", 5, 0, {{"Name", "Five"}, {"Model", "T5"}, {"Password", "secret"}});
    AddNode("Tree", "Terminals", "TerminalId", 9, 0, {{"Name", "Nine"}, {"Model", "T9"}});
    Exec("Insert into TerminalStats (Mac, IPAddress, Hostname) values ('m5', '10.0.0.5', 'five')");
    Exec("Insert into MonitorConnections (Mac, BrevaneIp, TerminalId, State) values ('m5', '127.0.0.1', 5, 'UP')");
    RebuildTrees();
    CTerminalMonitorThread& session = Session(5);
    struct Case
    {
        uint16_t flags;
        std::string request;
        int replyFlags;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {1, "A\nIPAddress;Model\n5;9", 34, "A\nIPAddress;Model\n5:10.0.0.5;T5\n9:;T9"},
        {1, "A\nipaddress;Model\n5;5", 2, "A\nipaddress;Model\n5:10.0.0.5;T5"},
        {1, "A\nMac;Hostname\n5", 2, "A\nMac;Hostname\n5:m5;five"},
        {1, "A\nPassword;Model\n5", 34, "A\nPassword;Model\n5:;T5"},
        {1, "A\nModel;;Nothing\n9", 34, "A\nModel;;Nothing\n9:T9;;"},
        {1, "A\nIPAddress from TerminalStats--;Model\n5", 34, "A\nIPAddress from TerminalStats--;Model\n5:;T5"},
        {1, "A\nModel", 74, ""},
        {1, "A\nModel\n5\nmore", 74, ""},
        {2, "A\nModel\n5", 10, ""},
    };
    for (const Case& c : cases)
    {
        const MonitorReply reply = Ask(session, 49, c.flags, c.request);
        EXPECT_EQ(reply.flags, c.replyFlags) << c.request;
        EXPECT_EQ(reply.payload, c.answer) << c.request;
    }
    EXPECT_FALSE(Exchange(session, 49, 9, "A\nModel\n5"));
}

TEST_F(MonitorSessionQueries, GroupColumnsAnswerOnlyRealColumns)
{
    Exec("Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers) values (1, 'G1', 'RDP', '1;2')");
    CTerminalMonitorThread& session = Session(7);
    struct Case
    {
        std::string request;
        int replyFlags;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"E\nGroupType;TerminalServers\nG1;G2", 34, "E\nGroupType;TerminalServers\nG1:RDP;1;2\nG2:"},
        {"E\ngrouptype;name\nG1", 2, "E\ngrouptype;name\nG1:RDP;G1"},
        {"E\n(Select Value from Users);GroupType;Password\nG1", 34,
         "E\n(Select Value from Users);GroupType;Password\nG1:RDP"},
        {"E\nGroupType\nG3", 34, "E\nGroupType\n"},
        {"E\nGroupType\nG1' or '1'='1", 34, "E\nGroupType\n"},
        {"E\nGroupType", 74, ""},
    };
    for (const Case& c : cases)
    {
        const MonitorReply reply = Ask(session, 51, 1, c.request);
        EXPECT_EQ(reply.flags, c.replyFlags) << c.request;
        EXPECT_EQ(reply.payload, c.answer) << c.request;
    }
}

TEST_F(MonitorSessionQueries, TreeLevelsAreFilteredAndSortedGroupsFirst)
{
    AddNode("Tree", "Terminals", "TerminalId", 1, 0, {{"Name", "Hall"}, {"Type", "Group"}});
    AddNode("Tree", "Terminals", "TerminalId", 2, 1, {{"Name", "Line"}, {"Type", "Group"}});
    AddNode("Tree", "Terminals", "TerminalId", 10, 1, {{"Name", "beta"}, {"Type", "Terminal"}, {"Model", "X"}});
    AddNode("Tree", "Terminals", "TerminalId", 11, 1, {{"Name", "Alpha"}, {"Type", "Terminal"}, {"Model", "Y"}});
    AddNode("Tree", "Terminals", "TerminalId", 12, 1, {{"Name", "gamma"}, {"Type", "Terminal"}});
    AddNode("Tree", "Terminals", "TerminalId", 13, 2, {{"Type", "Terminal"}});
    RebuildTrees();
    CTerminalMonitorThread& session = Session(10);
    const std::string hall = "E\n2:Line;Group\n11:Alpha;Terminal\n10:beta;Terminal\n12:gamma;Terminal";
    struct Case
    {
        uint16_t flags;
        std::string request;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {1, "E\n1", hall},
        {1, "E\n10\npeers", hall},
        {1, "E\n13\nParents", hall},
        {1, "E\n1\npeers", "E\n1:Hall;Group"},
        {1, "E\n1\nparents", "E\n1:Hall;Group"},
        {1, "E\n77\npeers", "E"},
        {1, "E\n2\nchildren", "E\n13:;Terminal"},
        {0x21, "E\n1\nchildren\nModel=x", "E\n2:Line;Group\n10:beta;Terminal\n12:gamma;Terminal"},
        {1, "E\n1\nchildren\nModel=X;Name=beta", "E\n10:beta;Terminal"},
        {0x21, "E\n1\n\nModel=Y;Name=beta", "E\n2:Line;Group"},
    };
    for (const Case& c : cases)
    {
        const MonitorReply reply = Ask(session, 50, c.flags, c.request);
        EXPECT_EQ(reply.flags, 2) << c.request;
        EXPECT_EQ(reply.payload, c.answer) << c.request;
    }
    EXPECT_EQ(Ask(session, 50, 2, "E\n1").flags, 10);
    // A request without its node ends the session.
    EXPECT_ANY_THROW(Send(session, 50, 1, "E"));
}

TEST_F(MonitorSessionQueries, ALevelOfThirtyNodesOrMoreReadsEveryAttribute)
{
    for (int64_t id = 100; id < 135; ++id)
        AddNode("Tree", "Terminals", "TerminalId", id, 0, {{"Name", "T" + std::to_string(id)}, {"Type", "Terminal"}});
    AddNode("Tree", "Terminals", "TerminalId", 200, 100, {{"Name", "below"}, {"Type", "Terminal"}});
    RebuildTrees();
    CTerminalMonitorThread& session = Session(100);
    const MonitorReply reply = Ask(session, 50, 1, "E\n0");
    std::string expected = "E";
    for (int64_t id = 100; id < 135; ++id) expected += "\n" + std::to_string(id) + ":T" + std::to_string(id) + ";Terminal";
    EXPECT_EQ(reply.payload, expected);
}

}  // namespace

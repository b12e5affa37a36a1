#include "Int64Array.h"
#include "ProceduresFixture.h"

namespace {

class PermittedGroupsTest : public ProceduresFixture
{
protected:
    // Access groups 1 Unrestricted, 2 All Users, 3 L3, 4 L4, 5 "unrestricted". Terminal 1 is
    // granted Unrestricted, 2 L3, 3 L3, 4 All Users, 5 "unrestricted"; user 7 L3. Terminal-server
    // groups: 10 Unrestricted, 11 All Users, 12 L3, 13 L4, 14 Unrestricted and L3, 15 "unrestricted".
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        Sql("INSERT INTO AccessGroups (id, Name) VALUES (1, 'Unrestricted'), (2, 'All Users'), (3, 'L3'), (4, 'L4'),"
            " (5, 'unrestricted')");
        Sql("INSERT INTO Permissions (objecttype, objectid, accessgroup) VALUES"
            " ('terminal', 1, 1), ('terminal', 2, 3), ('terminal', 3, 3), ('terminal', 4, 2), ('terminal', 5, 5),"
            " ('user', 7, 3),"
            " ('terminalservergroup', 10, 1), ('terminalservergroup', 11, 2), ('terminalservergroup', 12, 3),"
            " ('terminalservergroup', 13, 4), ('terminalservergroup', 14, 1), ('terminalservergroup', 14, 3),"
            " ('terminalservergroup', 15, 5)");
        Sql("INSERT INTO TerminalServerGroups (id, Name) VALUES (10, 'a'), (11, 'b'), (12, 'c'), (13, 'd'), (14, 'e'),"
            " (15, 'f')");
    }

    // "true:10,14" or "false:".
    std::string Permitted(int64_t terminal, int64_t user, std::vector<int64_t> candidates)
    {
        CInt64Array ids, visible;
        for (const int64_t id : candidates) ids.Add(id);
        const bool permitted = CStoredProcedures().GetPermittedGroups(thread, terminal, user, ids, visible);
        std::string text = permitted ? "true:" : "false:";
        for (int64_t i = 0; i < visible.GetCount(); ++i) text += (i ? "," : "") + std::to_string(visible[i]);
        return text;
    }
};

TEST_F(PermittedGroupsTest, TerminalAndUserGrantsDecide)
{
    const std::vector<int64_t> all{10, 11, 12, 13, 14, 15};
    EXPECT_EQ(Permitted(1, -1, all), "true:10,14");           // no user: Unrestricted groups only
    EXPECT_EQ(Permitted(2, -1, all), "false:");               // no user needs an Unrestricted terminal
    EXPECT_EQ(Permitted(5, -1, all), "true:10,14");           // in any letter case; "unrestricted" groups are not
    EXPECT_EQ(Permitted(3, 7, all), "true:10,11,12,14");      // the user's L3, Unrestricted, All Users; 14 once
    EXPECT_EQ(Permitted(2, 8, all), "false:");                // a user without the terminal's groups
    EXPECT_EQ(Permitted(4, 0, all), "true:10,14");            // All Users lets user 0 in but permits nothing
    EXPECT_EQ(Permitted(4, 8, all), "true:10,11,14");         // ... for users above 0 it does
    EXPECT_EQ(Permitted(5, 7, all), "false:");                // "unrestricted" is not Unrestricted with a user
    EXPECT_EQ(Permitted(1, -1, {}), "false:");
    EXPECT_EQ(Permitted(99, 7, all), "false:");
}

TEST_F(PermittedGroupsTest, LongCandidateListsStillSelect)
{
    std::vector<int64_t> candidates;
    for (int64_t id = 1000; id < 4000; id += 3) candidates.push_back(id);
    candidates.push_back(10);
    EXPECT_EQ(Permitted(1, -1, candidates), "true:10");
}

TEST_F(PermittedGroupsTest, ProcedureTakesCandidatesFromInputOrEveryGroup)
{
    EXPECT_EQ(Dump(RunAs(kNobody, "GetPermittedGroups", TextTable({"termid|userid|groupid", "3|7|13", "3|7|12"}))),
              (Lines{"VisibleGroupIds", "12"}));
    const CDataTable every = RunAs(kNobody, "GetPermittedGroups", TextTable({"termid|userid", "3|7"}));
    EXPECT_EQ(Dump(every), (Lines{"VisibleGroupIds", "10", "11", "12", "14"}));
    EXPECT_EQ(every.GetColumnTypeAt(0), 3);
    EXPECT_EQ(Dump(RunAs(kNobody, "GetPermittedGroups", TextTable({"termid|userid", "2|-1"}), TextTable({"x", "y"}))),
              (Lines{"VisibleGroupIds"}));
}

}  // namespace

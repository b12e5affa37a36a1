/*
 * Tests how a terminal's module list and module parameters are put together from the root, its
 * groups and the terminal itself. The fixture builds a small tree with modules on each level, and
 * the tests compare whole dumped tables, so column order, row order and empty results are all
 * pinned. Both procedures are called directly and also once by name through an account.
 */
#include "ProceduresFixture.h"

namespace {

class ModulesTest : public ProceduresFixture
{
protected:
    // Terminal 21 (model RK) in group 20 at the top; 22 (model RK) in 20 too; 23 has no model;
    // 30 has a model and no place in the tree. Modules A on the root's 0, B and C on the group,
    // D and E on 21 with equal keys, F on 22 with an order past 32 bits, G configured but not
    // installed.
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (20, 0), (21, 20), (22, 20), (23, 20)");
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (21, 'Model', 'RK'), (22, 'Model', 'RK'),"
            " (30, 'Model', 'RK'), (23, 'Name', 'x')");
        // A requirement is met only by an equal value for the terminal's own model. SERIAL exists
        // just for OTHER, so F fails on RK, and D fails because "yes" differs from "YES" in case.
        Sql("INSERT INTO TerminalCapabilities (Model, Attribute, V1) VALUES ('RK', 'AUDIO', 'YES'),"
            " ('RK', 'TOUCH_TYPE', 'N/A'), ('OTHER', 'SERIAL', 'YES')");
        Sql("INSERT INTO Modules (ModId, Description, Download, Version) VALUES ('A', 'mod a', 'a.mod', '1'),"
            " ('B', 'mod b', 'b.mod', '2'), ('C', 'mod c', 'c.mod', '3'), ('D', 'mod d', 'd.mod', '4'),"
            " ('E', 'mod e', 'e.mod', '5'), ('F', 'mod f', 'f.mod', '6')");
        Sql("INSERT INTO ModuleRequirements (ModId, Attribute, Value) VALUES ('A', 'AUDIO', 'YES'),"
            " ('A', 'TOUCH_TYPE', 'N/A'), ('B', 'AUDIO', 'YES'), ('B', 'TOUCH_TYPE', 'RESISTIVE'),"
            " ('C', 'AUDIO', 'NO'), ('C', 'TOUCH_TYPE', 'N/A'), ('D', 'AUDIO', 'yes'), ('F', 'SERIAL', 'YES')");
        Sql("INSERT INTO ConfiguredModules (InstallId, ModId, TermId, [Order]) VALUES (1, 'A', 0, 1), (2, 'B', 20, 5),"
            " (3, 'C', 20, 2), (4, 'D', 21, 1), (5, 'E', 21, 1), (6, 'F', 22, 4294967296), (7, 'G', 21, 9)");
        RebuildTrees();
    }

    // The prefilled table shows whether old content is cleared: an empty result dumps as a single
    // empty line, not as "kept".
    Lines List(int64_t terminal)
    {
        CDataTable output = TextTable({"kept", "x"});
        CStoredProcedures().ModuleList(thread, terminal, output);
        return Dump(output);
    }
    Lines Parameters(int64_t terminal, int64_t installId)
    {
        CDataTable output = TextTable({"kept", "x"});
        CStoredProcedures().ModuleParameterList(thread, terminal, installId, output);
        return Dump(output);
    }
};

const char* const kListColumns = "TermId|ModId|InstallId|Download|Description|Version|Order|Use|FromGroup|ReqOK";

TEST_F(ModulesTest, ListRunsFromTheRootDownWithRequirements)
{
    // Order is 1000 times the level plus the configured order: A on the root gives 1001, C on the
    // group 2002, D on the terminal 3001. D and E tie at 3001 and appear by InstallId. G has no
    // module row, so its texts are empty, and with no requirements it counts as met.
    EXPECT_EQ(List(21), (Lines{kListColumns, "21|A|1|a.mod|mod a|1|1001|1|1|1", "21|C|3|c.mod|mod c|3|2002|1|1|0",
                               "21|B|2|b.mod|mod b|2|2005|1|1|0", "21|D|4|d.mod|mod d|4|3001|1|0|0",
                               "21|E|5|e.mod|mod e|5|3001|1|0|1", "21|G|7||||3009|1|0|1"}));
    // F gives 3000 + 4294967296 = 4294970296, which would be cut off in a 32-bit order.
    EXPECT_EQ(List(22), (Lines{kListColumns, "22|A|1|a.mod|mod a|1|1001|1|1|1", "22|C|3|c.mod|mod c|3|2002|1|1|0",
                               "22|B|2|b.mod|mod b|2|2005|1|1|0", "22|F|6|f.mod|mod f|6|4294970296|1|0|0"}));
    EXPECT_EQ(List(23), (Lines{""}));   // no model
    EXPECT_EQ(List(99), (Lines{""}));
    EXPECT_EQ(List(30), (Lines{kListColumns}));  // a model but no place in the tree
    EXPECT_EQ(RunAs(kReader, "ModuleListDirect", TextTable({"id", "21"})).GetRowCount(), 6);
}

TEST_F(ModulesTest, ParametersTakeTheFarthestGroupThenTheTerminal)
{
    Sql("INSERT INTO ModuleProperties (ModId, PropertyName, Description, DefaultValue, Type) VALUES"
        " ('B', 'P', 'first', '1', 'TEXT'), ('B', 'Q', 'second', 'q', 'LIST'), ('D', 'R', 'third', 'r', 'TEXT')");
    Sql("INSERT INTO ModuleSettings (TermId, InstallId, PropertyName, PropertyValue) VALUES (20, 2, 'P', '2'),"
        " (0, 2, 'P', '3'), (20, 2, 'Q', 'group'), (20, 2, 'p', 'case'), (20, 2, 'Unknown', 'x'), (22, 2, 'P', '9')");
    // P is set to 2 on the group and 3 on the root, and the root wins. The rows for "p", "Unknown"
    // and the sibling terminal 22 have no effect.
    EXPECT_EQ(Parameters(21, 2), (Lines{"PropName|PropDesc|PropValue|Type|FromGroup", "P|first|3|TEXT|1",
                                        "Q|second|group|LIST|1"}));
    Sql("INSERT INTO ModuleSettings (TermId, InstallId, PropertyName, PropertyValue) VALUES (21, 2, 'P', '4')");
    // The terminal's own 4 now beats both groups, and FromGroup turns to 0.
    EXPECT_EQ(Parameters(21, 2), (Lines{"PropName|PropDesc|PropValue|Type|FromGroup", "P|first|4|TEXT|0",
                                        "Q|second|group|LIST|1"}));
    // Without a stored setting the default is given, and it does not count as coming from a group.
    EXPECT_EQ(Parameters(21, 4), (Lines{"PropName|PropDesc|PropValue|Type|FromGroup", "R|third|r|TEXT|0"}));
    EXPECT_EQ(Parameters(21, 5), (Lines{"PropName|PropDesc|PropValue|Type|FromGroup"}));
    // An unknown InstallId clears the table, a known module without properties leaves only the
    // header, and a terminal outside the tree leaves the caller's table untouched.
    EXPECT_EQ(Parameters(21, 99), (Lines{""}));
    EXPECT_EQ(Parameters(30, 2), (Lines{"kept", "x"}));
    EXPECT_EQ(Dump(RunAs(kReader, "ModuleParameterList", TextTable({"t|i", "21|4"}))),
              (Lines{"PropName|PropDesc|PropValue|Type|FromGroup", "R|third|r|TEXT|0"}));
}

}  // namespace

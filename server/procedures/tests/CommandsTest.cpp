/*
 * Tests the procedures that queue commands for terminals and virtual objects, and those that
 * switch terminals and users on or off. A typical test fills the tables, rebuilds the in-memory
 * trees where groups matter, runs a procedure by name under an account or directly on
 * CStoredProcedures, and compares a dump of the resulting rows. The first line of a dump holds the
 * column names, so a size of 1 means an empty table. Rows are read in id order, which makes the
 * order of queueing part of what is checked.
 */
#include "ProceduresFixture.h"

#include "Blob.h"

namespace {

class CommandsTest : public ProceduresFixture
{
protected:
    Lines Commands(const std::string& columns = "TermId, IssuedBy, Cmd, CmdFunction, Permission")
    {
        return Dump(Rows("select " + columns + " from TerminalCommands order by id"));
    }
    // A group (10) with a subgroup (11) of two terminals (12, 13), and a terminal (14) beside it.
    void SmallTree()
    {
        Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (10, 0), (11, 10), (12, 11), (13, 11), (14, 10)");
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (10, 'Type', 'Group'), (11, 'Type', 'Group'),"
            " (12, 'Type', 'Terminal'), (13, 'Type', 'Terminal'), (14, 'Type', 'Terminal')");
        // Inserting Tree rows is not enough: the procedures find a group's members in the trees in
        // memory, which stay as they were until rebuilt.
        RebuildTrees();
    }
    void Connection(int64_t terminalId, const char* state)
    {
        // The Mac is built from the terminal id, so a second connection for the same terminal
        // needs its own insert with another Mac, as the broadcast test does.
        Sql("INSERT INTO MonitorConnections (Mac, BrevaneIp, TerminalId, State) VALUES ('mac" +
            std::to_string(terminalId) + "', '127.0.0.1', " + std::to_string(terminalId) + ", '" + state + "')");
    }
};

TEST_F(CommandsTest, InsertedRowsAnswerTheirIdsAndCarryTheCallersRights)
{
    // The lower case "termid" is accepted as the required column, and the WaitForAnswer text "x"
    // is stored as 0.
    const CDataTable ids = RunAs(kOperator, "InsertTerminalCommands",
                                 TextTable({"termid|Cmd|WaitForAnswer", "7|Reboot|1", "8|Restart|0", "9|Shadow|x"}));
    ASSERT_EQ(ids.GetColumnCount(), 1);
    EXPECT_EQ(ids.GetColumnName(0), "LastInsertRowId");
    ASSERT_EQ(ids.GetRowCount(), 3);
    EXPECT_LT(ids.GetInt64At(0, 0), ids.GetInt64At(1, 0));
    EXPECT_LT(ids.GetInt64At(1, 0), ids.GetInt64At(2, 0));
    // The answered ids must be the ones really stored, in the order of the input rows.
    EXPECT_EQ(Dump(Rows("select id from TerminalCommands order by id")),
              (Lines{"id", ids.GetStringAt(0, 0), ids.GetStringAt(1, 0), ids.GetStringAt(2, 0)}));
    EXPECT_EQ(Commands("TermId, IssuedBy, Cmd, CmdFunction, WaitForAnswer, Permission"),
              (Lines{"TermId|IssuedBy|Cmd|CmdFunction|WaitForAnswer|Permission", "7|operator|Reboot||1|67",
                     "8|operator|Restart||0|67", "9|operator|Shadow||0|67"}));

    // Without the required column nothing is written and the output stays as it was.
    const Lines kept{"kept", "x"};
    EXPECT_EQ(Dump(RunAs(kOperator, "InsertTerminalCommands", TextTable({"Cmd", "Reboot"}), TextTable(kept))), kept);
    // The column line and the three rows from before.
    EXPECT_EQ(Commands().size(), 4u);
    CStoredProcedures procedures;
    // Called directly, the method returns -1 when it writes nothing.
    EXPECT_EQ(procedures.InsertTerminalCommands(thread, TextTable({"Cmd", "Reboot"}), "x", 1, nullptr), -1);
    // The next id follows directly on the third one, so the two refused inserts used none up.
    EXPECT_EQ(procedures.InsertTerminalCommands(thread, TextTable({"TermId", "3"}), "x", 1, nullptr),
              ids.GetInt64At(2, 0) + 1);
}

// Every value is data: SQL in a text cell is stored as it stands, blobs keep every byte.
TEST_F(CommandsTest, CellValuesNeverBecomeSql)
{
    const std::string attack = "x'); DROP TABLE Terminals; --";
    Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'kept')");
    CDataTable input = TextTable({"TermId|Cmd|Parameter|Parameter2", "1|" + attack + "|" + attack + "|" + attack});
    // This second row sets TermId alone; its empty Parameter2 must arrive as null and not as an
    // empty blob.
    const int64_t binaryRow = input.AddRows(1);
    input.SetInt64(binaryRow, "TermId", 2);
    CDataTable blobs;
    blobs.AddColumn("TermId", 3);
    blobs.AddColumn("Parameter2", 7);
    blobs.AddRows(2);
    blobs.SetInt64(0, "TermId", 3);
    // The length is given because the first byte is zero and would end a plain C string. The four
    // bytes 00 61 27 FF come back below as "006127FF".
    blobs.SetBlobAt(0, 1, CBlob(std::string_view("\0a'\xff", 4)));
    blobs.SetInt64(1, "TermId", 4);
    RunAs(kAdmin, "InsertTerminalCommands", input);
    RunAs(kAdmin, "InsertTerminalCommands", blobs);
    std::string attackHex;
    // Parameter2 is stored as a blob, so the expected text is built in the form of SQLite's hex():
    // two upper case digits a byte. The unsigned type keeps bytes above 7F from being
    // sign-extended past two digits.
    for (unsigned char c : attack)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        attackHex += digits;
    }
    EXPECT_EQ(Commands("TermId, Cmd, Parameter, hex(Parameter2), typeof(Parameter2)"),
              (Lines{"TermId|Cmd|Parameter|hex(Parameter2)|typeof(Parameter2)",
                     "1|" + attack + "|" + attack + "|" + attackHex + "|blob", "2||||null", "3|||006127FF|blob",
                     "4||||null"}));
    // The quoted DROP TABLE was not run: the table and its row are still there.
    EXPECT_EQ(Dump(Rows("select Value from Terminals")), (Lines{"Value", "kept"}));
}

TEST_F(CommandsTest, VirtualObjectCommandsNeedTheirFourColumns)
{
    const Lines kept{"kept", "x"};
    // ObjectId is missing here, so nothing is written and the output handed in is returned.
    EXPECT_EQ(Dump(RunAs(kAdmin, "InsertVirtualObjectCommands",
                         TextTable({"ServerId|Command|ObjectType", "4|PowerOn|VirtualMachine"}), TextTable(kept))),
              kept);
    const CDataTable ids = RunAs(kReader, "InsertVirtualObjectCommands",
                                 TextTable({"ServerId|Command|ObjectType|ObjectId|Parameter|WaitForAnswer",
                                            "4|PowerOn|VirtualMachine|vm-17'; --|p|5"}));
    EXPECT_EQ(ids.GetRowCount(), 1);
    // hex(Parameter) is 70 for the letter p, and the WaitForAnswer value 5 is stored as 1.
    // Permission 3 belongs to the reader who made the call.
    EXPECT_EQ(Dump(Rows("select ServerId, IssuedBy, Command, ObjectType, ObjectId, hex(Parameter), WaitForAnswer,"
                        " Permission from VMCommands")),
              (Lines{"ServerId|IssuedBy|Command|ObjectType|ObjectId|hex(Parameter)|WaitForAnswer|Permission",
                     "4|reader|PowerOn|VirtualMachine|vm-17'; --|70|1|3"}));
}

// A group's members get the command when they have any connection row, in tree order; a lone
// terminal only while its connection is up.
TEST_F(CommandsTest, ExecOnTerminalReachesConnectedTerminals)
{
    // Group 20 holds subgroup 21 with terminals 24 to 29, then terminals 22 and 23: eight
    // terminals, in tree order 24 to 29, 22, 23.
    Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (20, 0), (21, 20), (22, 20), (23, 20), (24, 21), (25, 21),"
        " (26, 21), (27, 21), (28, 21), (29, 21)");
    Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (20, 'Type', 'Group'), (21, 'Type', 'Group')");
    for (int64_t id = 22; id <= 29; ++id)
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + std::to_string(id) + ", 'Type', 'Terminal')");
    RebuildTrees();
    // Terminals 24, 26 and 28 get no connection row and must be left out; 23 has one that is down
    // and still counts as a member of the group.
    for (int64_t id : {22, 23, 25, 27, 29}) Connection(id, id == 23 ? "DOWN" : "UP");
    RunAs(kOperator, "ExecOnTerminal", TextTable({"Id|Command", "20|Reboot"}));
    // The subgroup's terminals 25, 27 and 29 come before 22 and 23, so the order follows the tree
    // and not the ids.
    EXPECT_EQ(Commands(), (Lines{"TermId|IssuedBy|Cmd|CmdFunction|Permission", "25|operator|Reboot||67",
                                 "27|operator|Reboot||67", "29|operator|Reboot||67", "22|operator|Reboot||67",
                                 "23|operator|Reboot||67"}));

    Sql("DELETE FROM TerminalCommands");
    CStoredProcedures procedures;
    procedures.ExecOnTerminal(thread, 23, "Restart", "x", 1);  // its connection is down
    procedures.ExecOnTerminal(thread, 24, "Restart", "x", 1);  // no connection
    procedures.ExecOnTerminal(thread, 99, "Restart", "x", 1);  // no Type row
    // None of the three calls queued anything, so only the column line is left.
    EXPECT_EQ(Commands().size(), 1u);
    procedures.ExecOnTerminal(thread, 22, "Restart", "x", 1);
    EXPECT_EQ(Commands(), (Lines{"TermId|IssuedBy|Cmd|CmdFunction|Permission", "22|x|Restart||1"}));

    // A group that the tree does not hold yet: nothing, and a log line.
    Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (30, 'Type', 'Group')");
    procedures.ExecOnTerminal(thread, 30, "Restart", "x", 1);
    // The column line and the row for terminal 22 from before.
    EXPECT_EQ(Commands().size(), 2u);
    EXPECT_NE(LogText().find("Command Restart for group 30 not queued: not in the terminal tree"), std::string::npos);
}

TEST_F(CommandsTest, SessionResetsGoToTheObjectAndEverythingBelowIt)
{
    SmallTree();
    RunAs(kOperator, "ResetTerminalSessions", TextTable({"Id", "10"}));
    // The members come in tree order and the object itself last, groups included. No connection
    // was inserted, so unlike ExecOnTerminal a reset doesn't ask for one, and its Permission is 0
    // whatever the caller's rights.
    EXPECT_EQ(Commands(), (Lines{"TermId|IssuedBy|Cmd|CmdFunction|Permission", "11|operator||ResetTerminalSessions|0",
                                 "12|operator||ResetTerminalSessions|0", "13|operator||ResetTerminalSessions|0",
                                 "14|operator||ResetTerminalSessions|0", "10|operator||ResetTerminalSessions|0"}));
    Sql("DELETE FROM TerminalCommands");
    RunAs(kOperator, "ResetTerminalSessions", TextTable({"Id", "11"}));
    RunAs(kOperator, "ResetTerminalSessions", TextTable({"Id", "14"}));
    // Subgroup 11 follows its terminals 12 and 13; terminal 14 has nothing below it and gets a
    // single row.
    EXPECT_EQ(Commands("TermId"), (Lines{"TermId", "12", "13", "11", "14"}));
    Sql("DELETE FROM TerminalCommands");
    RunAs(kOperator, "ResetTerminalSessions", TextTable({"Id", "77"}));
    EXPECT_EQ(Commands().size(), 1u) << "an id outside the tree gets no row";
}

TEST_F(CommandsTest, DisablingAGroupDisablesEverythingBelowIt)
{
    SmallTree();
    // Each object needs a 'Disabled' row beforehand, because the procedures change existing rows
    // and add none.
    for (int64_t id : {10, 11, 12, 13, 14})
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + std::to_string(id) + ", 'Disabled', 'NO')");
    const auto disabled = [&] {
        return Dump(Rows("select TerminalId, Value from Terminals where Attribute = 'Disabled' order by TerminalId"));
    };
    RunAs(kAdmin, "DisableTerminal", TextTable({"Id", "11"}));
    EXPECT_EQ(disabled(), (Lines{"TerminalId|Value", "10|NO", "11|YES", "12|YES", "13|YES", "14|NO"}));
    // Enabling one member leaves its group and its sibling disabled.
    RunAs(kAdmin, "EnableTerminal", TextTable({"Id", "12"}));
    EXPECT_EQ(disabled(), (Lines{"TerminalId|Value", "10|NO", "11|YES", "12|NO", "13|YES", "14|NO"}));
    RunAs(kAdmin, "DisableTerminal", TextTable({"Id", "10"}));
    EXPECT_EQ(disabled(), (Lines{"TerminalId|Value", "10|YES", "11|YES", "12|YES", "13|YES", "14|YES"}));

    // Before the trees are built a single object still works.
    GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable());
    RunAs(kAdmin, "EnableTerminal", TextTable({"Id", "13"}));
    EXPECT_EQ(disabled(), (Lines{"TerminalId|Value", "10|YES", "11|YES", "12|YES", "13|NO", "14|YES"}));

    // Users the same way; a user without the row keeps none.
    Sql("INSERT INTO UserTree (UserId, ParentId) VALUES (1, 0), (2, 1), (3, 1)");
    // User 3 has a Name row but no 'Disabled' row, so enabling that user must not create one.
    Sql("INSERT INTO Users (UserId, Attribute, Value) VALUES (1, 'Disabled', 'NO'), (2, 'Disabled', 'NO'), (3, 'Name', 'x')");
    RebuildTrees();
    RunAs(kAdmin, "DisableUser", TextTable({"Id", "1"}));
    RunAs(kAdmin, "EnableUser", TextTable({"Id", "3"}));
    // Disabling group 1 reached user 2 but left user 3 without a row.
    EXPECT_EQ(Dump(Rows("select UserId, Attribute, Value from Users order by UserId")),
              (Lines{"UserId|Attribute|Value", "1|Disabled|YES", "2|Disabled|YES", "3|Name|x"}));
    // The reader is turned away, and the reason stands in the Result column with Error empty.
    EXPECT_EQ(Dump(RunAs(kReader, "DisableUser", TextTable({"Id", "2"}))), (Lines{"Result|Error", "Access Denied|"}));
}

TEST_F(CommandsTest, BroadcastTellsEveryConnectedTerminalTheDisabledServers)
{
    Sql("INSERT INTO TerminalServers (id, Name, IPAddress, Disabled) VALUES (1, 'TS1', '10.0.0.5', 1),"
        " (2, 'TS2', '10.0.0.9', 0), (3, 'TS3', '10.0.0.6', 1)");
    Connection(7, "UP");
    Connection(8, "DOWN");
    Connection(9, "UP");
    // Terminal 7 now has two connections that are up, yet must get one command and not two.
    Sql("INSERT INTO MonitorConnections (Mac, BrevaneIp, TerminalId, State) VALUES ('mac7b', '127.0.0.2', 7, 'UP')");
    CStoredProcedures procedures;
    procedures.BroadcastDisabledTerminalServers(thread);
    const std::string columns = "TermId, CmdFunction, Parameter, Permission";
    const std::string all = std::to_string(kAllRights);
    // The addresses of TS1 and TS3 are joined with a semicolon in one parameter. Terminal 8 is
    // missing because its connection is down, and the commands carry all rights since no caller
    // stands behind them.
    EXPECT_EQ(Commands(columns), (Lines{"TermId|CmdFunction|Parameter|Permission",
                                        "7|DisableTerminalServer|10.0.0.5;10.0.0.6|" + all,
                                        "9|DisableTerminalServer|10.0.0.5;10.0.0.6|" + all}));
    Sql("DELETE FROM TerminalCommands");
    Sql("UPDATE TerminalServers SET Disabled = 0");
    // With no server disabled the command is still queued, with an empty Parameter, so connected
    // terminals are told that the list is now empty.
    procedures.BroadcastDisabledTerminalServers(thread);
    EXPECT_EQ(Commands(columns), (Lines{"TermId|CmdFunction|Parameter|Permission", "7|DisableTerminalServer||" + all,
                                        "9|DisableTerminalServer||" + all}));
}

}  // namespace

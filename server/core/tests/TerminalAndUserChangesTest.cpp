/*
 * Checks how edits of terminals, users and trees become history entries, queued commands and slot
 * renames. Most edits wait until more than 3000 ms pass without a further one and are then
 * reported together for each object and user, while disabling, enabling and tree moves are
 * reported at once. The tests control that wait: Change applies statements under a user, and
 * ReportAfter moves the tick and then runs the passes that write the reports.
 */
#include "EventHistory.h"
#include "ManagerFixture.h"

namespace {

class TerminalAndUserChanges : public ManagerFixture
{
protected:
    // Six passes reach the six-second block once.
    void ReportAfter(uint32_t quietMs)
    {
        // The tick moves before the passes, since they judge the quiet time by it.
        tick += quietMs;
        Passes(6);
    }
    std::string Terminal(int id, const char* attribute, const char* value)
    {
        // The value goes into the statement as it is, so a quote in it must be doubled by the
        // caller, as in "Press ''One''".
        return "insert into Terminals (TerminalId, Attribute, Value) values (" + std::to_string(id) + ", '" +
               attribute + "', '" + value + "')";
    }
    static std::string Update(int id, const char* attribute, const char* value, const char* table = "Terminals",
                              const char* idColumn = "TerminalId")
    {
        // With table and idColumn given, the same helper edits Users rows, which use the same
        // Attribute and Value layout.
        return std::string("update ") + table + " set Value = '" + value + "' where " + idColumn + " = " +
               std::to_string(id) + " and Attribute = '" + attribute + "'";
    }
};

TEST_F(TerminalAndUserChanges, AnEditOfManyRowsIsReportedOnceItIsQuiet)
{
    // Created: all its rows make one report, named from the Name row.
    Change({Terminal(5, "Name", "Press 1"), Terminal(5, "MAC", "00:11"), Terminal(5, "Model", "RK-40"),
            Terminal(5, "Disabled", "NO"), Terminal(5, "Shadow", "YES")},
           "alice");
    // Exactly 3000 ms is not yet quiet enough; the one further millisecond below brings the
    // report.
    ReportAfter(3000);
    EXPECT_TRUE(History("Description").empty());
    ReportAfter(1);
    EXPECT_EQ(History("Description || '|' || ObjectName || '|' || User || '|' || Value"),
              std::vector<std::string>{"Terminal Created|Press 1|alice|insert"});

    // Five updates within a second, across the tick's wrap-around, renamed on the way: one report,
    // under the name at report time.
    tick = 0xFFFFFF00u;
    Change({Update(5, "Model", "RK-41"), Update(5, "Shadow", "NO")}, "alice");
    // 0xFFFFFF00 plus 0x200 wraps to 0x100, which is 512 ms later. A plain comparison of the two
    // ticks would see time running backwards.
    tick += 0x200;
    Change({Update(5, "MAC", "00:22"), Update(5, "Name", "Press 2"), Update(5, "Model", "RK-42")}, "alice");
    ReportAfter(2000);
    // The second entry is "Terminal Replaced", which the MAC change writes without waiting. The
    // configuration report is still held, as only 2000 ms have passed; the next 1500 make it 3500.
    EXPECT_EQ(History("count(*)"), std::vector<std::string>{"2"});
    ReportAfter(1500);
    EXPECT_EQ(History("Description || '|' || ObjectName || '|' || ObjectId"),
              (std::vector<std::string>{"Terminal Created|Press 1|5", "Terminal Replaced|Press 2|5",
                                        "Terminal Configuration Changed|Press 2|5"}));

    // Two users changing one terminal give two reports; deleting it reports its last name and -1.
    Change({Update(5, "Model", "A")}, "alice");
    Change({Update(5, "Model", "B")}, "bob");
    ReportAfter(3001);
    // The rows with the name are gone by the time of the report, yet it must still say "Press 2".
    Change({"delete from Terminals where TerminalId = 5"}, "carol");
    ReportAfter(3001);
    EXPECT_EQ(History("Description || '|' || User || '|' || ObjectId || '|' || ObjectName"),
              (std::vector<std::string>{"Terminal Created|alice|5|Press 1", "Terminal Replaced|alice|5|Press 2",
                                        "Terminal Configuration Changed|alice|5|Press 2",
                                        "Terminal Configuration Changed|alice|5|Press 2",
                                        "Terminal Configuration Changed|bob|5|Press 2",
                                        "Terminal Deleted|carol|-1|Press 2"}));
    // Nothing may stay pending, or a later pass would report it again.
    EXPECT_TRUE(manager.PendingTerminalChanges.empty());
}

TEST_F(TerminalAndUserChanges, DisablingIsReportedAtOnceAndQueuesCommandsWhereTheyCanRun)
{
    Change({Terminal(5, "Name", "Press 1"), Terminal(5, "Disabled", "NO"), Terminal(6, "Name", "Press 2"),
            Terminal(6, "Disabled", "NO")});
    ReportAfter(3001);
    // Only terminal 6 has a connection that is up, so only it can be sent commands. Terminal 5's
    // disabling is reported but queues nothing.
    Sql("insert into MonitorConnections (Mac, BrevaneIp, TerminalId, State) values ('00:11', '1.2.3.4', 6, 'UP')");

    Change({Update(5, "Disabled", "YES"), Update(6, "Disabled", "YES"), Update(6, "Disabled", "NO")});
    // Two creations from before plus three entries for the switches, without any ReportAfter in
    // between.
    EXPECT_EQ(History("Description").size(), 5u);
    EXPECT_EQ(Column("select TermId || ':' || CmdFunction from TerminalCommands order by id"),
              (std::vector<std::string>{"6:DisableTerminal", "6:EnableTerminal"}));
    EXPECT_TRUE(manager.PendingTerminalChanges.empty());
    const auto descriptions = History("Description");
    EXPECT_EQ(std::vector<std::string>(descriptions.end() - 3, descriptions.end()),
              (std::vector<std::string>{"Terminal Disabled", "Terminal Disabled", "Terminal Enabled"}));
}

TEST_F(TerminalAndUserChanges, ARenameReachesTheConnectionSlotAndDropsTheStoredLicence)
{
    Change({Terminal(5, "Name", "Press 1")});
    // The two extra rows show how narrow the delete is: another attribute of terminal 5 and the
    // licence of terminal 6 must both survive.
    Sql("insert into TerminalData (TerminalId, Attribute, Data) values (5, 'RDPLicense', x'01'), "
        "(5, 'Other', x'02'), (6, 'RDPLicense', x'03')");
    Change({Update(5, "Name", "Press ''One''")});
    // The slot gets the name with single quotes, as stored, and gets it at once, before the quiet
    // time for the report.
    EXPECT_EQ(slots->renames, (std::vector<std::pair<int64_t, std::string>>{{5, "Press 'One'"}}));
    EXPECT_EQ(Column("select TerminalId || Attribute from TerminalData order by 1"),
              (std::vector<std::string>{"5Other", "6RDPLicense"}));
    ReportAfter(3001);
    EXPECT_EQ(History("Description || '|' || ObjectName").back(), "Terminal Configuration Changed|Press 'One'");
}

TEST_F(TerminalAndUserChanges, DisablingAUserLogsItOffOnlyWhereItIsLoggedIn)
{
    Sql("update BrevaneConfig set LogUserConfigEvents = 1");
    Change({"insert into Users (UserId, Attribute, Value) values (7, 'Name', 'alice'), (7, 'Disabled', 'NO'), "
            "(8, 'Name', 'bob'), (8, 'Disabled', 'NO')"});
    // alice is CONTEXTUSER on terminals 1 and 3. Terminal 4 names her only as LASTUSER and
    // terminal 2 belongs to bob, so neither may get a logoff.
    Sql("insert into TerminalProperties (TerminalId, Property, Value) values (1, 'CONTEXTUSER', 'alice'), "
        "(2, 'CONTEXTUSER', 'bob'), (3, 'CONTEXTUSER', 'alice'), (4, 'LASTUSER', 'alice')");

    // bob's value was NO already. The update is still reported as enabling him, but queues no
    // command.
    Change({Update(8, "Disabled", "NO", "Users", "UserId"), Update(7, "Disabled", "YES", "Users", "UserId")});
    // The permission is the largest signed 64-bit integer.
    EXPECT_EQ(Column("select TermId || ':' || CmdFunction || ':' || Permission from TerminalCommands order by TermId"),
              (std::vector<std::string>{"1:LogoffUser:9223372036854775807", "3:LogoffUser:9223372036854775807"}));
    ReportAfter(3001);
    // The switches come first although the users were created earlier, because the creation
    // reports had to wait for the quiet time.
    EXPECT_EQ(History("Description || '|' || ObjectName || '|' || ObjectType"),
              (std::vector<std::string>{"User Enabled|bob|user", "User Disabled|alice|user", "User Created|alice|user",
                                        "User Created|bob|user"}));
}

TEST_F(TerminalAndUserChanges, TreesFollowTheirTablesAndAMoveIsReportedAtOnce)
{
    Change({Terminal(10, "Name", "Hall A"), Terminal(20, "Name", "Hall B"), Terminal(5, "Name", "Press"),
            "insert into Tree (TerminalId, ParentId) values (10, 0), (20, 0), (5, 10)",
            "insert into CameraTree (CameraId, ParentId) values (3, 0), (4, 3)"});
    EXPECT_EQ(Column("select getterminalname(5)"), std::vector<std::string>{"Hall A\\Press"});

    // Terminal 5 moves away from group 10 before that group is deleted, all in one batch, so the
    // tree must end up with 5 under 20 and without node 10.
    Change({"update Tree set ParentId = 20 where TerminalId = 5", "update CameraTree set ParentId = 0 where CameraId = 4",
            "delete from Tree where TerminalId = 10"},
           "alice");
    EXPECT_EQ(Column("select getterminalname(5)"), std::vector<std::string>{"Hall B\\Press"});
    CInt64Array ids;
    // Both trees are read under one lock, and the results are copied out so that the checks run
    // after it is released.
    manager.Lock();
    manager.TerminalTree.GetAncestors(5, ids);
    const bool gone = manager.TerminalTree.FindNode(10) == nullptr;
    CInt64Array cameras;
    manager.CameraTree.GetAncestors(4, cameras);
    manager.Unlock();
    // The list starts with the node itself and climbs to the root: 5, its new parent 20, then 0.
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.end()), (std::vector<int64_t>{5, 20, 0}));
    EXPECT_TRUE(gone);
    EXPECT_EQ(std::vector<int64_t>(cameras.begin(), cameras.end()), (std::vector<int64_t>{4, 0}));
    const auto moves = History("Description || '|' || ObjectName || '|' || User");
    // No ReportAfter was called, so the move was written without waiting for quiet, and under the
    // user who made it.
    EXPECT_EQ(moves.back(), "Terminal group changed|Press|alice");
}

}  // namespace

// Damaged and awkward old tables against a real configuration database: what cannot be converted
// is reported, and never costs the rest.
#include "ImportFixture.h"

namespace {

// Starts the database before each test, so that a test can add triggers or rows of its own before
// it imports.
class ConversionFaults : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        StartDatabase();
    }
};

// Puts several kinds of bad row into one file, to show that they do not disturb each other or the
// good rows.
TEST_F(ConversionFaults, RepeatedKeysUnknownGroupsAndLoopsAreLoggedAndTheRestImported)
{
    Import(OldConfigBytes(
        13, {{"TermServList", {"SERVERID", "TERMSERVNAME"}, {{"x", "a"}, {"y", "b"}, {"5", "c"}}},
             {"TermServGroupTable", {"GroupId", "GroupName"}, {{"1", "Line"}, {"1", "Again"}}},
             {"Terminals",
              {"Name", "TermID", "GROUP"},
              {{"A", "3", "NONE"},
               {"A2", "3", "NONE"},
               {"B", "4", "Nowhere"},
               {"L1", "10", "L2"},
               {"L2", "11", "L1"},
               {"Self", "12", "Self"}}}}));

    // "x" and "y" are no numbers and both read as key 0, so a is kept, b is dropped as its repeat
    // and c keeps 5.
    EXPECT_EQ(Query("select id, Name from TerminalServers order by id"), (Lines{"0|a", "5|c"}));
    EXPECT_EQ(Query("select id, Name from TerminalServerGroups"), (Lines{"1|Line"}));
    // Ids are the old numbers plus one. The walk from L1 reaches L2 and returns, so L2 (12) goes
    // to the top and L1 (11) stays below it; Self is a loop of one row and goes to the top as
    // well. B goes there because its group does not exist.
    EXPECT_EQ(Query("select TerminalId, ParentId from Tree order by TerminalId"),
              (Lines{"4|0", "5|0", "11|12", "12|0", "13|0"}));
    EXPECT_EQ(Query("select Value from Terminals where Attribute = 'Name' order by TerminalId"),
              (Lines{"A", "B", "L1", "L2", "Self"}));
    const std::string log = LogText();
    for (const char* line : {"TermServList row 2 skipped", "TermServGroupTable row 2 skipped", "Terminals row 2 skipped",
                             "group Nowhere", "terminal L2 lead back", "terminal Self lead back"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Bad rows are named in the log file; they are not failed steps, so the event log stays empty.
    EXPECT_TRUE(Events().empty());
}

// One table's save is made to fail, while the tables beside it must still arrive.
TEST_F(ConversionFaults, AFailedSaveIsReportedAndTheNextStepsRun)
{
    // The trigger aborts each insert into this table, so the error comes from SQLite itself during
    // the save.
    Execute({"create trigger refuse before insert on CorvisklineServers begin select raise(abort, 'refused'); end"});
    // Taken before the import, to compare the settings with afterwards.
    const std::string before = Query("select * from BrevaneConfig")[0];
    Import(OldConfigBytes(13, {{"BrevaneList", {"BREVANENAME"}, {{"bv1"}}},
                               {"TermServGroupTable", {"GroupId", "GroupName"}, {{"1", "Line"}}},
                               {"Terminals", {"Name", "TermID"}, {{"T1", "1"}}},
                               {"ServerConfig", {"AutoCreate"}, {}}}));
    const Lines events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("saving table CorvisklineServers failed"), std::string::npos) << events[0];
    // Each table is saved in a transaction of its own, so the refused one takes nothing else with
    // it.
    EXPECT_EQ(Query("select Name from TerminalServerGroups"), (Lines{"Line"}));
    EXPECT_EQ(Query("select Value from Terminals where Attribute = 'Name'"), (Lines{"T1"}));
    // A settings table without rows leaves the settings as the database holds them.
    EXPECT_EQ(Query("select * from BrevaneConfig")[0], before);
}

// A damaged end costs just what could not be read: the event log names the file, and the rows
// before the damage are imported.
TEST_F(ConversionFaults, APartlyReadFileIsConvertedAsRead)
{
    std::string bytes = OldConfigBytes(13, {{"TermServList", {"SERVERID", "TERMSERVNAME"}, {{"1", "a"}}},
                                            {"Terminals", {"Name", "TermID"}, {{"T1", "1"}, {"T2", "2"}}}});
    // Cuts into the end of the last table, so T2 is lost while T1 and the server table remain.
    bytes.resize(bytes.size() - 2);
    FixOldDigest(bytes);
    Import(bytes);
    EXPECT_EQ(Events(), Lines{"Configuration file '" + Path() + "' is corrupt"});
    EXPECT_EQ(Query("select id, Name from TerminalServers"), (Lines{"1|a"}));
    EXPECT_EQ(Query("select Value from Terminals where Attribute = 'Name'"), (Lines{"T1"}));
}

// The member stands before its group in the file, so saving in file order would write 8 before 5.
TEST_F(ConversionFaults, GroupsReachTheTreeBeforeTheirMembers)
{
    // Records the order of the inserts, which the finished Tree table no longer shows.
    Execute({"create table TreeOrder (TerminalId integer)",
             "create trigger tree_order after insert on Tree begin insert into TreeOrder values (new.TerminalId); end"});
    Import(OldConfigBytes(13, {{"Terminals",
                                {"Name", "TermID", "MAC", "Model", "GROUP"},
                                {{"T", "7", "00:01", "RK", "G"}, {"G", "4", "GROUP", "GROUP", "NONE"}}}}));
    // Group G has the old number 4 and becomes 5, terminal T has 7 and becomes 8; rowid follows
    // the order of insertion.
    EXPECT_EQ(Query("select TerminalId from TreeOrder order by rowid"), (Lines{"5", "8"}));
    EXPECT_EQ(Query("select TerminalId, ParentId from Tree order by TerminalId"), (Lines{"5|0", "8|5"}));
}

// The terminals are put into the database directly, and the imported file holds just the settings
// row that names them.
TEST_F(ConversionFaults, ThousandsOfMessageTerminalNamesResolve)
{
    std::string names;
    CStringArrayEx rows;
    for (int i = 1; i <= 2000; ++i) {
        rows.Add("insert into Terminals (TerminalId, Attribute, Value) values (" + std::to_string(i) + ", 'Name', 'N" +
                 std::to_string(i) + "')");
        // Each name ends with a separator, so the two further names can be appended as they are.
        names += "N" + std::to_string(i) + ";";
    }
    ASSERT_EQ(thread.ExecuteQueriesAsSystem(rows, nullptr, 0), 0);
    // A name with a quote is a name like any other.
    Execute({"insert into Terminals (TerminalId, Attribute, Value) values (5000, 'Name', 'O''Brien')"});
    Import(OldConfigBytes(13, {{"ServerConfig", {"MessageTerminals"}, {{names + "O'Brien;unknown"}}}}));
    CStringArrayEx ids(Query("select MessageTerminals from BrevaneConfig")[0], ';');
    // The 2000 numbered names and O'Brien make 2001 ids; "unknown" matches no terminal and adds
    // none.
    EXPECT_EQ(ids.size(), 2001u);
    // O'Brien's id shows that the quote in the name did not break the look-up.
    EXPECT_NE(ids.Find("5000"), -1);
    EXPECT_NE(ids.Find("1777"), -1);
    EXPECT_TRUE(Events().empty());
}

}  // namespace

/*
 * Checks the functions that look up terminals and record their runtime state, such as properties,
 * logins, connections, boot status and module settings. Each test calls them on the fixture's
 * database and then reads the tables back with plain SQL through Value. Where it matters that
 * nothing was written, Changes gives the inserts and updates since its previous call. Terminal id
 * -1 stands for an unknown terminal, both as the result of a failed look-up and as an argument for
 * which nothing is stored.
 */
#include "ConfigDatabase.h"
#include "RuntimeTableWriters.h"
#include "StoredTimestamp.h"
#include "TerminalLookups.h"
#include "TerminalReportedSettings.h"
#include "WaitReportingBooting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using TerminalRuntimeTables = ConfigDatabase;
using Strings = std::vector<std::string>;

TEST_F(TerminalRuntimeTables, LookUpTerminalsByIdMacAndAddress)
{
    AddTerminal(7, "Press 4", "00:1a:2b:3c:4d:5e");
    // The address is kept in a table of its own, so a terminal can be found by address only once
    // it has a row here.
    Exec("Insert into TerminalArp (TerminalId, IPAddress) values (7, '10.0.0.7')");

    bool found = false;
    EXPECT_EQ(GetTerminalName(config, 7, found), "Press 4");
    EXPECT_TRUE(found);
    // An unknown id gives a fixed text rather than an empty one, so found is the way to tell it
    // from a terminal that really bears that name.
    EXPECT_EQ(GetTerminalName(config, 8, found), "UnknownTerminal");
    EXPECT_FALSE(found);

    int64_t id = 0;
    EXPECT_EQ(FindTerminalByMac(config, "00:1a:2b:3c:4d:5e", id), "Press 4");
    EXPECT_EQ(id, 7);
    // The comparison is exact, and a MAC meant to widen the match is only a text.
    for (const std::string mac : {"00:1A:2B:3C:4D:5E", "x' or '1'='1", ""})
    {
        // A miss hands the MAC back in place of a name and overwrites the 7 left in id by the
        // successful look-up, so a stale id cannot pass for a match.
        EXPECT_EQ(FindTerminalByMac(config, mac, id), mac);
        EXPECT_EQ(id, -1) << mac;
    }
    EXPECT_EQ(FindTerminalByIp(config, "10.0.0.7"), 7);
    EXPECT_EQ(FindTerminalByIp(config, "10.0.0.8"), -1);
}

TEST_F(TerminalRuntimeTables, ModelsAreVyxOnlyByTheExactManufacturer)
{
    // T10 is the match, T20 differs only in letter case, and T30 has the right value under another
    // attribute. T40, asked for below, has no row.
    Exec("Insert into TerminalCapabilities (Model, Attribute, V1) values ('T10', 'MANUFACTURER', 'Vyx'),"
         "('T20', 'MANUFACTURER', 'vyx'), ('T30', 'VIDEO', 'Vyx')");
    EXPECT_TRUE(IsVyxModel(config, "T10"));
    EXPECT_FALSE(IsVyxModel(config, "T20"));
    EXPECT_FALSE(IsVyxModel(config, "T30"));
    EXPECT_FALSE(IsVyxModel(config, "T40"));
    EXPECT_TRUE(IsPersonalComputer("PersonalComputer"));
    EXPECT_FALSE(IsPersonalComputer("personalcomputer"));
}

// The monitor's writes run on the database thread in one transaction: a look-up there sees that
// transaction's own writes, not rows kept from before them.
TEST_F(TerminalRuntimeTables, AModelLookUpInsideTheDatabaseThreadsTransactionSeesItsWrites)
{
    Exec("Insert into TerminalCapabilities (Model, Attribute, V1) values ('T10', 'MANUFACTURER', 'Vyx')");
    // This look-up comes first so that a result could be kept; the test would prove little if the
    // model had never been asked for before the change.
    ASSERT_TRUE(IsVyxModel(config, "T10"));
    // Starts as true, the value the test must not end with, so a transaction body that did not run
    // would fail the test.
    bool inside = true;
    ASSERT_EQ(config.RunInOneTransaction([&] {
        Exec("Update TerminalCapabilities set V1='Other' where Model='T10'");
        inside = IsVyxModel(config, "T10");
    }),
              0);
    EXPECT_FALSE(inside);
    // Once the transaction has ended, a look-up outside it must not fall back to the earlier
    // answer either.
    EXPECT_FALSE(IsVyxModel(config, "T10"));
}

TEST_F(TerminalRuntimeTables, PropertyWritersWriteOnlyWhatChanged)
{
    // Called for its side effect: it discards what was recorded so far, so the next call reports
    // this test's writes alone.
    Changes();
    SetTerminalProperty(config, 3, "Firmware", "4.1a");
    EXPECT_EQ(Changes(), Strings{"TerminalProperties insert"});
    SetTerminalProperty(config, 3, "Firmware", "4.1a");
    EXPECT_EQ(Changes(), Strings{});
    // A difference in letter case is a change of value and must be written, while the identical
    // value before it caused no write.
    SetTerminalProperty(config, 3, "Firmware", "4.1A");
    EXPECT_EQ(Changes(), Strings{"TerminalProperties update"});
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId=3"), "4.1A");
    // An unknown terminal or user leaves no rows.
    SetTerminalProperty(config, -1, "Firmware", "4.1a");
    SetUserProperty(config, -1, 3, "Badge", "17");
    EXPECT_EQ(Changes(), Strings{});

    SetUserProperty(config, 12, 3, "Badge", "17");
    SetUserProperty(config, 12, 3, "Badge", "17");
    EXPECT_EQ(Changes(), Strings{"UserProperties insert"});
    // A user's property is one row whichever terminal reports it: the new report replaces both
    // value and terminal, giving 4/18, instead of adding a second row for terminal 4.
    SetUserProperty(config, 12, 4, "Badge", "18");
    EXPECT_EQ(Changes(), Strings{"UserProperties update"});
    EXPECT_EQ(Value("Select TerminalId || '/' || Value from UserProperties where UserId=12"), "4/18");
    // A second user's row is there to show that the deletion is limited to the given user.
    SetUserProperty(config, 13, 4, "Badge", "19");
    DeleteUserProperties(config, 12);
    EXPECT_EQ(Value("Select group_concat(UserId) from UserProperties"), "13");
}

TEST_F(TerminalRuntimeTables, ALoginKeepsItsFirstTimeUntilAnotherUserLogsIn)
{
    SetUserLogin(config, 3, 12);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(std::stoll(Value("Select Time from UserLogin where TerminalId=3")), now, 5);
    // Puts in a time no current login could have, so a repeated login that rewrote the row would
    // show.
    Exec("Update UserLogin set Time=5");
    SetUserLogin(config, 3, 12);
    EXPECT_EQ(Value("Select UserId || '@' || Time from UserLogin"), "12@5");
    // A different user on the same terminal does start a new login time.
    SetUserLogin(config, 3, 13);
    EXPECT_NEAR(std::stoll(Value("Select Time from UserLogin where UserId=13")), now, 5);
    ClearUserLogin(config, 3);
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
}

TEST_F(TerminalRuntimeTables, MonitorConnectionChangesOnlyForGivenValues)
{
    const MonitorConnectionRow row{"00:1a", "127.0.0.1", 3, "10.0.0.3", "UP"};
    SetMonitorConnection(config, row, "Vyx");
    // The type passed along with the first write is not stored when the row is created: it reads
    // as NULL here and is set by a later update.
    EXPECT_EQ(Value("Select State || '/' || ifnull(TerminalType, 'none') from MonitorConnections"), "UP/none");
    Changes();
    // An empty state or type means keep what is stored. The first call gives neither and the
    // second repeats the stored state, so no update may be recorded.
    SetMonitorConnection(config, {"00:1a", "127.0.0.1", 3, "10.0.0.3", ""}, "");
    SetMonitorConnection(config, row, "");
    EXPECT_EQ(Changes(), Strings{});
    SetMonitorConnection(config, {"00:1a", "127.0.0.1", 3, "10.0.0.3", "DOWN"}, "Vyx");
    EXPECT_EQ(Value("Select State || '/' || TerminalType from MonitorConnections"), "DOWN/Vyx");
    // The same terminal now has two rows that differ in the server address. Deletion needs
    // terminal and address together and must leave this one.
    InsertMonitorConnection(config, {"00:1b", "127.0.0.2", 3, "10.0.0.3", "UP"});
    DeleteMonitorConnection(config, 3, "127.0.0.1");
    EXPECT_EQ(Value("Select group_concat(BrevaneIp) from MonitorConnections"), "127.0.0.2");
}

TEST_F(TerminalRuntimeTables, ExpiringRowsCarryTheirEndAsStoredTimestamp)
{
    Exec("Insert into TerminalArp (TerminalId, IPAddress) values (7, '10.0.0.7')");
    // Stamps hold whole seconds and a second may pass during the writes: the stored end lies
    // between "ten seconds on" taken before and after them.
    const std::string before = std::to_string(StoredTimestampIn(10));
    SetBootStatus(config, "10.0.0.7", "Downloading", 10);
    // This address belongs to no terminal, so no status row may come of it; the list read below
    // contains terminal 7 alone.
    SetBootStatus(config, "10.0.0.9", "Downloading", 10);
    const std::string after = std::to_string(StoredTimestampIn(10));
    EXPECT_EQ(Value("Select group_concat(TerminalId || ':' || Status) from BootStatus"), "7:Downloading");
    // Stamps are ordered through the SQL function timestampcompare, whose result is positive when
    // its first argument is the later one.
    EXPECT_EQ(Value("Select timestampcompare(Timestamp," + before + ") >= 0 and timestampcompare(Timestamp," + after +
                    ") <= 0 from BootStatus"),
              "1");

    AddMulticastFailure(config, "10.0.0.7");
    EXPECT_TRUE(HasMulticastFailure(config, "10.0.0.7"));
    // A result of 1 means that the stored end lies later than fourteen minutes from now; the exact
    // duration is left open.
    EXPECT_EQ(Value("Select timestampcompare(Timestamp," + std::to_string(StoredTimestampIn(14 * 60)) +
                    ") from MulticastFailures"),
              "1");
    // An end one second in the past: the row still exists, but a failure that has run out must not
    // be reported.
    Exec("Insert into MulticastFailures (IPAddress, Timestamp) values ('10.0.0.8', " +
         std::to_string(StoredTimestampIn(-1)) + ")");
    EXPECT_FALSE(HasMulticastFailure(config, "10.0.0.8"));
    EXPECT_FALSE(HasMulticastFailure(config, "10.0.0.9"));
}

TEST_F(TerminalRuntimeTables, BootingIsReportedWhileABootSessionWaits)
{
    // Without a stop function the wait runs its full length and returns true. The status is read
    // afterwards, so the row outlasts the wait.
    EXPECT_TRUE(WaitReportingBooting(config, 7, 50, nullptr));
    EXPECT_EQ(Value("Select Status from BootStatus where TerminalId=7"), "Booting");

    // A stop ends a long pause at once.
    const auto start = std::chrono::steady_clock::now();
    // The stop function says yes from the start, so the wait must return false long before the
    // pause is over. The five seconds leave room for a slow machine.
    EXPECT_FALSE(WaitReportingBooting(config, 7, 60000, [] { return true; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(TerminalRuntimeTables, ModuleSettingTextsStoreOnlyWholeSettings)
{
    struct Case
    {
        const char* text;
        const char* stored;  // "install|property|value", "" for nothing
    };
    // The install id is the digits between the first two underscores, and the property runs from
    // there to the first colon: mod_42_Volume_Level:7 gives 42, Volume_Level and 7. The value ends
    // at a second colon, so host:8080 keeps host, and it may be empty. A missing or non-numeric
    // id, or a missing property name, stores nothing.
    const std::vector<Case> cases = {
        {"mod_42_Volume_Level:7", "42|Volume_Level|7"},
        {"net_5_Proxy:host:8080", "5|Proxy|host"},
        {"net_5_Empty:", "5|Empty|"},
        {"net_6_Name:it's; drop table Terminals;--", "6|Name|it's; drop table Terminals;--"},
        {"", ""},
        {"no colon at all", ""},
        {"mod:7", ""},
        {"mod_42:7", ""},
        {"mod_42_:7", ""},
        {"mod__Volume:7", ""},
        {"mod_x1_Volume:7", ""},
        {"mod_1 or 1=1_Volume:7", ""},
    };
    // Without rows group_concat yields NULL, which Value hands over as the empty text that the
    // rejected cases expect.
    const std::string stored = "Select group_concat(InstallId || '|' || PropertyName || '|' || PropertyValue) "
                               "from ModuleSettings where TermId=3";
    for (const Case& c : cases)
    {
        // Emptied for each case, so a rejected text cannot pass or fail because of a row left by
        // the one before.
        Exec("Delete from ModuleSettings");
        StoreModuleSetting(config, 3, c.text);
        EXPECT_EQ(Value(stored), c.stored) << c.text;
        EXPECT_EQ(Value("Select count(*) from ModuleSettings where TermId<>3"), "0") << c.text;
    }
    // A repeated setting updates its one row; an unidentified terminal stores nothing.
    StoreModuleSetting(config, 3, "mod_42_Volume_Level:7");
    StoreModuleSetting(config, 3, "mod_42_Volume_Level:9");
    StoreModuleSetting(config, -1, "mod_42_Volume_Level:1");
    EXPECT_EQ(Value(stored), "42|Volume_Level|9");
    EXPECT_EQ(Value("Select count(*) from ModuleSettings"), "1");
}

TEST_F(TerminalRuntimeTables, AttributeTextsUpdateOnlyExistingRowsOfTheirTerminal)
{
    // Each terminal gets a Name and a MAC row, which makes the four rows counted at the end.
    AddTerminal(1, "Line1", "m1");
    AddTerminal(2, "Line2", "m2");
    struct Case
    {
        const char* text;
        const char* names;  // the two names afterwards
    };
    // The cases build on one another, as the table is not reset. The first trims blanks around
    // both name and value; the second has no equals sign and leaves that result alone. Location
    // has no row for this terminal, and none is created.
    const std::vector<Case> cases = {
        {"  Name =  Press 4 ", "Press 4,Line2"},
        {"Name Press 5", "Press 4,Line2"},
        {"Name=x'; update Terminals set Value='owned';--", "x'; update Terminals set Value='owned';--,Line2"},
        {"Name=Line1", "Line1,Line2"},
        {"Location=Hall 3", "Line1,Line2"},
    };
    for (const Case& c : cases)
    {
        UpdateTerminalAttribute(config, 1, c.text);
        // The inner query sorts by terminal so that the names are joined in a fixed order,
        // terminal 1 first.
        EXPECT_EQ(Value("Select group_concat(Value) from (Select Value from Terminals where Attribute='Name' order by "
                        "TerminalId)"),
                  c.names)
            << c.text;
    }
    EXPECT_EQ(Value("Select count(*) from Terminals"), "4");
    EXPECT_EQ(Value("Select group_concat(Value) from Terminals where Attribute='MAC'"), "m1,m2");
}

TEST_F(TerminalRuntimeTables, HostileTextsChangeExactlyTheirOwnRow)
{
    // The quote would end a text literal if this were pasted into a statement. It has to arrive as
    // data, so it must come back character for character.
    const std::string hostile = "a'); delete from TerminalProperties; --";
    // A bystander row: it disappears if the text written next is executed as SQL instead of being
    // stored.
    SetTerminalProperty(config, 2, "Keep", "me");
    SetTerminalProperty(config, 3, hostile, hostile + "'\"");
    SetUserProperty(config, 4, 3, "x\"; drop table UserLogin;", "'");
    SetTerminalArp(config, 3, "1.2.3.4'; delete from TerminalArp;--");
    SetTerminalArp(config, 2, "10.0.0.2");
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId=2"), "me");
    EXPECT_EQ(Value("Select Property || '|' || Value from TerminalProperties where TerminalId=3"),
              hostile + "|" + hostile + "'\"");
    EXPECT_EQ(Value("Select Property || '|' || Value from UserProperties"), "x\"; drop table UserLogin;|'");
    EXPECT_EQ(Value("Select count(*) from TerminalArp"), "2");
    // Looking up by the same odd text shows that reading treats it as plain data too, not just
    // writing.
    EXPECT_EQ(FindTerminalByIp(config, "1.2.3.4'; delete from TerminalArp;--"), 3);
}

}  // namespace

#include "EventFixture.h"
#include "EventHistory.h"
#include "KeptEvents.h"
#include "SqlFunctionsDate.h"
#include "StoredTimestamp.h"

#include <bit>

namespace {

using EventHistory = EventFixture;

// The descriptions written, in row order.
std::vector<std::vector<std::string>> Descriptions(CDBThread& history)
{
    return Texts(history, "select Description from EventHistory order by id");
}

TEST_F(EventHistory, TheOptionOfTheSettingsCacheDecidesAndSystemAlwaysWrites)
{
    // "System" in either spelling is written even with an empty cache; other options need the
    // loaded row. Their case is ignored, but the whole name counts: "LogTermConfigEvent", one
    // letter short, writes nothing.
    const struct
    {
        const char* option;
        bool loaded;
        bool written;
    } cases[] = {
        {"SYSTEM", false, true},
        {"System", false, true},
        {"LogTermConfigEvents", false, false},
        {"LogTermConfigEvents", true, true},
        {"logtermmonitorevents", true, true},
        {"LogUserConfigEvents", true, false},
        {"LogTermServMonitorEvents", true, false},
        {"LogTermConfigEvent", true, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        if (c.loaded) LoadSettingsCache();
        else {
            manager.Lock();
            manager.SettingsCache = CDataTable();
            manager.Unlock();
        }
        // The description names the case, so the count below finds this case's row among those of
        // earlier cases.
        const std::string description = std::string(c.option) + (c.loaded ? " loaded" : " empty");
        manager.AddEventHistory(history, c.option, "TerminalConfiguration", "update", "terminal", 5, "T5", "alice",
                                description, 0);
        const auto rows = Texts(history, "select count(*) from EventHistory where Description = '" + description + "'");
        EXPECT_EQ(rows.at(0).at(0), c.written ? "1" : "0") << description;
    }
}

TEST_F(EventHistory, ARowKeepsItsTextsAsGivenAndTheDateAsItsBitPattern)
{
    const double date = 45474.395833333336;  // 2024-07-01 09:30 as an OLE date
    // Long enough to show that the description is stored without being cut.
    const std::string longText(40000, 'd');
    // The apostrophes would end an SQL literal early if the texts were put into the statement
    // unescaped.
    manager.AddEventHistory(history, "system", "Session", "Reset", "terminalserver", -1, "O'Brien's server", "o'hara",
                            "It's 'quoted'", DateToTimestamp(date));
    manager.AddLocalEventHistory(history, "system", "MonitorConnection", "DOWN", "terminal", 0, "", "system",
                                 longText, DateToTimestamp(date));

    const auto rows = Texts(history, "select Parameter, Value, ObjectType, ObjectId, ObjectName, User, Description, "
                                     "Timestamp, ifnull(Severity, 'none') from EventHistory order by id");
    ASSERT_EQ(rows.size(), 2u);
    // The timestamp column holds the 64 bits of the double read as an integer, so the expected
    // text is that integer in decimal and not the date's value.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Session", "Reset", "terminalserver", "-1", "O'Brien's server",
                                                 "o'hara", "It's 'quoted'",
                                                 std::to_string(std::bit_cast<int64_t>(date)), "none"}));
    EXPECT_EQ(rows[1].at(6), longText);
    const auto back = Select(history, "select timestamptofloat(Timestamp) from EventHistory");
    // An exact comparison of doubles is right here, because the bits are carried over and nothing
    // is rounded.
    EXPECT_EQ(back.GetDoubleAt(0, 0), date);
    EXPECT_NE(StoredTimestampIn(0), 0);
}

TEST_F(EventHistory, OffTheMasterOnlyTheSharedWriterIsOfferedAndOnlyOnTheMasterIsItReplicated)
{
    const struct
    {
        bool master;
        int64_t masterAnswer;
        std::vector<std::string> sharedCalls;
        std::vector<std::string> localRows;
    } cases[] = {
        // The master took the shared row; the local one stays here.
        {false, 0, {"SubmitHistoryQuery"}, {"local"}},
        // No link to the master: both run here, neither is replicated.
        {false, -1, {"SubmitHistoryQuery"}, {"shared", "local"}},
        {true, -1, {"ReplicateHistoryQuery"}, {"shared", "local"}},
    };
    for (const auto& c : cases) {
        RunSql(history, "delete from EventHistory");
        sync->SetMaster(c.master);
        sync->answer = c.masterAnswer;
        // Calls recorded until now are dropped, so Names() holds those of the next write alone.
        sync->Clear();
        manager.AddEventHistory(history, "System", "p", "v", "system", 0, "", "system", "shared", 1);
        EXPECT_EQ(sync->Names(), c.sharedCalls) << c.master << c.masterAnswer;
        sync->Clear();
        manager.AddLocalEventHistory(history, "System", "p", "v", "system", 0, "", "system", "local", 1);
        // A local row is neither offered to the master nor replicated, whatever the role and the
        // answer.
        EXPECT_TRUE(sync->Names().empty()) << c.master << c.masterAnswer;

        std::vector<std::vector<std::string>> expected;
        // Texts gives a list of cells for each row, so each expected description is wrapped as a
        // row of one cell.
        for (const std::string& row : c.localRows) expected.push_back({row});
        EXPECT_EQ(Descriptions(history), expected) << c.master << c.masterAnswer;
    }
}

}  // namespace

// A history database that cannot grow (its page bound stands for a full disk) takes no row: the
// rows kept meanwhile are written in their order and with their own times once it can.
TEST_F(EventHistory, KeptRowsAreWrittenWithTheirTimesOnceTheDatabaseTakesThemAgain)
{
    // At SQLite's default page size a text this long needs pages of its own, so a row cannot slip
    // into space left on an existing page.
    const std::string filler(8000, 'f');
    const auto row = [&](const std::string& value, double date) {
        return EventHistoryRow{"Synchronization", value, "system", 0, "system", "", filler, DateToTimestamp(date)};
    };
    CKeptEvents kept;
    // SQLite does not lower this bound below the file's present size, so 1 means that the file
    // cannot grow from here on.
    RunSql(history, "PRAGMA max_page_count = 1");
    kept.Add(history, row("Synchronization Failed", 45000.25));
    kept.Add(history, row("Not Synchronized", 45000.5));
    // An attempt while the database is still full must neither write a row nor lose the kept ones.
    kept.WriteKept(history);
    EXPECT_TRUE(Texts(history, "select Value from EventHistory").empty());

    RunSql(history, "PRAGMA max_page_count = 1000000");
    kept.WriteKept(history);
    // This row comes after the kept ones were written, so its id must follow theirs; the times,
    // half a day or less apart, show that each row kept its own.
    kept.Add(history, row("Synchronized", 45001.0));
    const std::vector<std::vector<std::string>> expected = {
        {"Synchronization Failed", "45000.25"}, {"Not Synchronized", "45000.5"}, {"Synchronized", "45001"}};
    EXPECT_EQ(Texts(history, "select Value, timestamptofloat(Timestamp) from EventHistory order by id"), expected);
}

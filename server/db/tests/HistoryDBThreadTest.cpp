/*
 * Drives the purge of the history database by sending its timer messages by hand, with the
 * thread's clock held still so that row ages are exact. A pass deletes a limited number of expired
 * rows from one table, then normally turns to the other; a large backlog keeps it on the same
 * table and starts a faster timer. The tests read counts and flags straight after each message, so
 * they rely on SendMessage returning only when the pass is done.
 */
#include "BVDBTestSupport.h"
#include "BrevaneQuery.h"
#include "DataTable.h"
#include "HistoryDBThread.h"
#include "StringArrayEx.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>

namespace {

constexpr double kNow = 46000.5;  // an OLE date in 2025
// OLE dates count in days, so a second is 1/86400 and kNow - 2 means two days ago.
constexpr double kSecond = 1.0 / 86400;

// Adds `count` rows stamped `when` (an OLE date).
void AddRows(CHistoryDBThread& thread, const std::string& table, int count, double when)
{
    // The timestamp is stored as the bit pattern of the double, read as an integer. For positive
    // dates these integers sort in the same order as the dates, so they can be compared directly.
    const std::string stamp = std::to_string(std::bit_cast<int64_t>(when));
    std::string sql = "INSERT INTO " + table + " (Parameter, Timestamp) VALUES ";
    // All rows go into one INSERT, so count must be at least 1; with 0 nothing would follow VALUES
    // and the statement would fail.
    for (int i = 0; i < count; ++i) sql += (i ? ",('p'," : "('p',") + stamp + ")";
    CStringArrayEx statements;
    statements.push_back(sql);
    ASSERT_EQ(thread.ExecuteQueriesAsSystem(statements, nullptr, 0), 0);
}

// A history database thread on a scratch file whose clock stands still at kNow.
class HistoryPurge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is set before the thread starts, so the thread does not run on the real time
        // first.
        history.SetClock([] { return kNow; });
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        ASSERT_TRUE(history.StartThread());
    }
    void TearDown() override { history.Stop(0); }

    void Add(const std::string& table, int count, double when) { AddRows(history, table, count, when); }
    // The text goes straight into the SQL after FROM, so a caller may add a WHERE clause to the
    // table name. A result of -1 means that the query gave no row, as opposed to a count of 0.
    int64_t Count(const std::string& table)
    {
        CBrevaneQuery query;
        query.SetSql("SELECT count(*) FROM " + table);
        CDataTable result;
        EXPECT_EQ(query.ExecuteHistoryInto(history, result), 0);
        return result.GetRowCount() ? result.GetInt64At(0, 0) : -1;
    }
    // What the purge timer does when it fires.
    void Pass() { ASSERT_TRUE(history.SendMessage(WM_TIMER, kPurgeTimer, 0)); }

    CScratchDir folder;
    CHistoryDBThread history;
};

TEST_F(HistoryPurge, APassOverNineHundredRowsKeepsTheTableAndHurriesTheNext)
{
    const struct
    {
        int oldRows;
        bool backlog;
    } cases[] = {{900, false}, {901, true}};
    for (const auto& c : cases) {
        CScratchDir own;
        CHistoryDBThread thread;
        thread.SetClock([] { return kNow; });
        thread.SetDatabaseFile(own.File("CKHistory.db"));
        ASSERT_TRUE(thread.StartThread());
        // The retention is left at its default here, which must be under two days for these rows
        // to count as expired.
        AddRows(thread, "HistoricalData", c.oldRows, kNow - 2);

        ASSERT_TRUE(thread.SendMessage(WM_TIMER, kPurgeTimer, 0));
        EXPECT_EQ(thread.IsFastPurgeRunning(), c.backlog) << c.oldRows;
        EXPECT_EQ(thread.PurgesEventsNext(), !c.backlog) << c.oldRows;
        if (c.backlog) {
            // The fast pass finds the backlog gone, stops itself and moves on.
            ASSERT_TRUE(thread.SendMessage(WM_TIMER, kFastPurgeTimer, 0));
            EXPECT_FALSE(thread.IsFastPurgeRunning());
            EXPECT_TRUE(thread.PurgesEventsNext());
        }
        thread.Stop(0);
    }
}

TEST_F(HistoryPurge, WithRetentionZeroEveryRowOlderThanNowGoes)
{
    history.SetHistoryRetention(0);
    Add("HistoricalData", 3, kNow - kSecond);
    Add("HistoricalData", 2, kNow + kSecond);
    Pass();
    EXPECT_EQ(Count("HistoricalData"), 2);
}

TEST_F(HistoryPurge, ARowDatedInTheFutureDoesNotHoldTheWindow)
{
    Add("HistoricalData", 1, kNow + 30);
    Add("HistoricalData", 1500, kNow - 2);
    Pass();
    // Of 1501 rows the first pass removes 1000, which is over 900, so the fast timer starts. The
    // second removes the remaining 500, which is not, so the timer stops and only the future row
    // is left.
    EXPECT_EQ(Count("HistoricalData"), 501);
    EXPECT_TRUE(history.IsFastPurgeRunning());
    Pass();
    EXPECT_EQ(Count("HistoricalData"), 1);
    EXPECT_FALSE(history.IsFastPurgeRunning());
}

TEST_F(HistoryPurge, PassesAlternateBetweenTheTablesEachWithItsRetention)
{
    history.SetHistoryRetention(0.5);
    Add("HistoricalData", 2, kNow - 0.75);
    Add("HistoricalData", 2, kNow - 0.25);
    // Half a day of retention applies to the measurements only: events six days old stay and those
    // eight days old go.
    Add("EventHistory", 3, kNow - 8);
    Add("EventHistory", 4, kNow - 6);
    const struct
    {
        int64_t historical;
        int64_t events;
    } after[] = {{2, 7}, {2, 4}, {2, 4}};
    // The first pass takes the two old measurements, the second the three old events, and the
    // third is back at the measurements with nothing left to delete.
    for (const auto& counts : after) {
        Pass();
        EXPECT_EQ(Count("HistoricalData"), counts.historical);
        EXPECT_EQ(Count("EventHistory"), counts.events);
    }
    // The purge is the server's own deletion, whoever ran the request before it.
    // (getusername() stores the name with its terminating zero byte.)
    EXPECT_EQ(Count("triggerdata WHERE [operation]='delete' AND [user]='System'||char(0)"), 3);
}

}  // namespace

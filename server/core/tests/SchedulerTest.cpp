/*
 * Runs the scheduler against a counted clock: a wait piece moves the time on instead of sleeping,
 * so hours of schedule pass quickly. The tests add event rows, let the loop run for a number of
 * seconds and then compare the recorded procedure calls, the rows left behind and the log entries.
 * Two tests put in a piece wait of their own, one that really blocks and one that edits rows
 * between pieces.
 */
#include "SchedulerFixture.h"
#include "testing/TestTime.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using SchedulerThread = SchedulerFixture;

// Two hours, in minutes, for an interval event.
constexpr int64_t kTwoHours = 120;

// Joins the names in call order, so that one comparison checks the number, the order and the
// identity of the calls. An empty string means that nothing ran.
std::string Names(const std::vector<ProcedureCall>& calls)
{
    std::string names;
    for (const ProcedureCall& call : calls) names += (names.empty() ? "" : " ") + call.name;
    return names;
}

}  // namespace

TEST_F(SchedulerThread, WithoutEventsItWaitsTheLongestPiecesUntilStopped)
{
    ASSERT_TRUE(RunFor(1800));
    // 1800 seconds in pieces of 60000 milliseconds make 30 waits.
    EXPECT_EQ(Pieces(), std::vector<int>(30, 60000));
    EXPECT_FALSE(scheduler->IsRunning());
}

TEST_F(SchedulerThread, AStopDuringARealWaitEndsItAtOnce)
{
    // Both flags are atomic because the scheduler's thread sets them while the test thread polls.
    std::atomic<bool> waiting{false};
    std::atomic<bool> woken{false};
    scheduler->SetPieceWait([&](CEvent& wake, int milliseconds) {
        waiting = true;
        // Blocks for real; only a signalled event counts as woken, a timeout does not.
        const bool signalled = wake.Wait(milliseconds) == WAIT_OBJECT_0;
        if (signalled) woken = true;
        return signalled;
    });
    scheduler->Start();
    // One deadline covers both polling loops, the one for the start of the wait and the one for
    // the end of the thread.
    const auto limit = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(20));
    while (!waiting && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A stop sent before the wait had begun would not show that it can end one.
    ASSERT_TRUE(waiting);
    scheduler->Stop();
    while (scheduler->IsRunning() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(scheduler->IsRunning());
    // The stop woke the minute-long piece; the piece did not run out.
    EXPECT_TRUE(woken);
}

TEST_F(SchedulerThread, AnEventTwoHoursAheadRunsOnTimeAndIsRescheduled)
{
    AddEvent(7, "StoredProcedure, Repeating, Interval", "'Probe', 4, " + std::to_string(kTwoHours));
    // The run is due after 7200 seconds and the clock goes to 7800, so the next one at 14400 stays
    // out of reach.
    ASSERT_TRUE(RunFor(2 * 3600 + 600));
    const std::vector<ProcedureCall> calls = runner->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].at, kStart + 2 * 3600);
    // Waits of at most a piece each, and none after the run was due.
    EXPECT_THAT(Pieces(), Each(60000));
    // The next time is the due time plus the interval: 7200 + 7200 = 14400 seconds after the
    // start.
    EXPECT_EQ(Column("select EventTime from EventTime where id = 7"),
              std::vector<std::string>{std::to_string(kStart + 4 * 3600)});
}

TEST_F(SchedulerThread, AOneShotEventRunsOnceOnTheMasterAndIsDeletedEverywhere)
{
    struct Case
    {
        bool master;
        size_t runs;
    };
    // Off the master neither the SQL nor the procedure runs, yet the event's rows must go in both
    // cases.
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        sync->SetMaster(c.master);
        // Removes the row left by the master's run, which would otherwise be counted in the second
        // case.
        RunSql(config, "delete from SystemConfig where Property = 'ran'");
        // Date and time 0 lie long before the start, so the event is due at once. Its id can be
        // used again because the previous case ended with the row deleted.
        AddEvent(3, "SqlQuery, StoredProcedure, Repeating, Date, EventTime",
                 "'insert into SystemConfig (Property, Value) values (''ran'', ''yes'')', 'Probe', 0, 0, 0");
        MakeScheduler();
        ASSERT_TRUE(RunFor(1800));
        EXPECT_EQ(runner->Calls().size(), c.runs) << c.master;
        EXPECT_EQ(Column("select Value from SystemConfig where Property = 'ran'").size(), c.runs) << c.master;
        EXPECT_THAT(Column("select id from ScheduledEvents"), IsEmpty()) << c.master;
        EXPECT_THAT(Column("select id from EventTime"), IsEmpty()) << c.master;
    }
}

TEST_F(SchedulerThread, AThrowingProcedureIsLoggedAndTheNextEventStillRuns)
{
    // Events 1 and 2 are both overdue and fail in different ways, one by an exception and one by a
    // refusal. Events 3 and 4 come due only after five minutes, so they show that the loop
    // survived both.
    AddEvent(1, "StoredProcedure, Repeating, Date, EventTime", "'Throw', 0, 0, 0");
    AddEvent(2, "StoredProcedure, Repeating, Date, EventTime", "'Refused', 0, 0, 60");
    AddEvent(3, "StoredProcedure, Repeating, Interval", "'Probe', 4, 5");
    AddEvent(4, "SqlQuery, Repeating, Interval", "'update NoSuchTable set x = 1', 4, 5");
    // 360 seconds hold one five-minute interval (300) but not the second (600), so Probe appears
    // once. Event 4 has no procedure and adds no name.
    ASSERT_TRUE(RunFor(360));
    EXPECT_EQ(Names(runner->Calls()), "Throw Refused Probe");
    const std::vector<std::string> entries = Entries();
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 1: its procedure failed: the procedure threw")));
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 2: procedure Refused failed: Access Denied")));
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 4: its SQL failed with code 1")));
    EXPECT_FALSE(scheduler->IsRunning());
}

TEST_F(SchedulerThread, NoValueOfARowMakesTheLoopSpinOrEnd)
{
    const std::string garbage = "x'0100ffffffff'";
    AddEvent(1, "StoredProcedure, Repeating, Interval", "'Probe', 9, 5");
    AddEvent(2, "StoredProcedure, Repeating, Days", "'Probe', 1, 0");
    // An interval of zero or less would be due again as soon as it had run, and the loop would
    // never get to wait.
    AddEvent(3, "StoredProcedure, Repeating, Interval", "'Probe', 4, 0");
    AddEvent(4, "StoredProcedure, Repeating, Interval", "'Probe', 4, -3");
    AddEvent(5, "StoredProcedure, Repeating, EventTime", "'Probe', 2, 9223372036854775807");
    // The largest 64-bit number of minutes overflows when it is turned into seconds, so no due
    // time can be formed.
    AddEvent(6, "StoredProcedure, Repeating, Interval", "'Probe', 4, 9223372036854775807");
    AddEvent(7, "StoredProcedure, StoredProcedureParams, Repeating, Interval", "'Probe', " + garbage + ", 4, 10");
    AddEvent(8, "StoredProcedure, Repeating, Date, EventTime", "'Probe', 'soon', 'never', 'x'");
    ASSERT_TRUE(RunFor(1800));
    // Event 8's texts read as 0: a one-shot event of long ago, due at once.
    EXPECT_EQ(Names(runner->Calls()), "Probe");
    // The same 30 pieces as with no events at all; a spinning loop would have recorded a different
    // number.
    EXPECT_EQ(Pieces().size(), 30u);
    // Event 7 keeps its time although its unreadable parameters prevent the call. Events 1 to 6
    // have no time, and event 8 is gone after its single run.
    EXPECT_THAT(Column("select id from EventTime order by id"), std::vector<std::string>{"7"});
    const std::vector<std::string> entries = Entries();
    for (const char* id : {"5", "6"})
        EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event " + std::string(id) + ": its time cannot be computed")));
    EXPECT_THAT(entries, Contains(HasSubstr("Scheduled event 7: the parameters of procedure Probe cannot be read")));
}

TEST_F(SchedulerThread, ChangesOfOtherEventsNeitherPutOffNorDropARun)
{
    AddEvent(1, "StoredProcedure, Repeating, Interval", "'Every5', 4, 5");
    // Every day at the time of day half an hour from the start.
    AddEvent(2, "StoredProcedure, Repeating, Days, EventTime", "'Daily', 1, 127, " + std::to_string(kStart + 1800));
    // 100000 minutes are far beyond the hour simulated here, so this event only serves as a row to
    // edit.
    AddEvent(3, "StoredProcedure, Repeating, Interval", "'Far', 4, 100000");
    // Every wait piece ends with a change of event 3's text, faster than event 1's interval and at
    // the moment event 2 falls due; once, event 1's own interval changes.
    int64_t changedAt = 0;
    int edits = 0;
    // This wait replaces the fixture's, so it has to advance the clock and stop the scheduler at
    // the end itself.
    scheduler->SetPieceWait([&](CEvent& wake, int milliseconds) {
        now += milliseconds / 1000;
        // Happens once, at the end of the first piece at or after 2000 seconds. With pieces of a
        // minute that is 2040, after the run at 1800 and before the one at 2100.
        if (changedAt == 0 && now >= kStart + 2000) {
            changedAt = now;
            Write("update ScheduledEvents set Interval = 20 where id = 1");
        } else {
            // The counter makes each text differ from the last, so every write is a real change.
            Write("update ScheduledEvents set SqlQuery = 'select " + std::to_string(++edits) + "' where id = 3");
        }
        if (now >= stopAt) scheduler->Stop();
        // Polls without sleeping and reports whether a change or the stop has signalled the event.
        return wake.Wait(0) == WAIT_OBJECT_0;
    });
    ASSERT_TRUE(RunFor(3600));
    std::vector<int64_t> every5, daily;
    for (const ProcedureCall& call : runner->Calls()) {
        if (call.name == "Every5") every5.push_back(call.at - kStart);
        if (call.name == "Daily") daily.push_back(call.at - kStart);
    }
    ASSERT_NE(changedAt, 0);
    // The edits of event 3 leave the 300-second rhythm alone. The new interval counts from the
    // change: 20 minutes are 1200 seconds, so the run planned for 2100 gives way to one at
    // changedAt + 1200.
    EXPECT_EQ(every5, (std::vector<int64_t>{300, 600, 900, 1200, 1500, 1800, changedAt - kStart + 1200}));
    EXPECT_EQ(daily, std::vector<int64_t>{1800});
}

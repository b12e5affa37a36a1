#include "BoundStatement.h"
#include "DBThread.h"
#include "SqliteHandles.h"
#include "SyncJournalMarks.h"
#include "SyncWriteJournal.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The journal of a master's writes is a file: what it kept, in order and whole, outlives the
// process, and a place once given is never given again, so a partner's note of how far it got
// stays true.
TEST(WriteJournal, KeptWritesOutliveAReopenInOrderAndPlacesAreNeverReused)
{
    CScratchDir folder;
    const std::string file = folder.File("SyncJournal.db");
    std::string origin;
    {
        CSyncWriteJournal journal;
        ASSERT_TRUE(journal.Open(file));
        origin = journal.Origin();
        SyncRequestRecord query;
        query.sql = "insert into Users (UserId, Attribute, Value) values (?, 'a', 'b')";
        query.variables.AddNameValue("", "7");
        query.inTransaction = true;
        query.userName = "alice";
        query.rightsMask = 0x42;
        EXPECT_EQ(journal.Add(WM_USER_SQL_MSG, query), 1u);
        SyncRequestRecord list;
        list.statements = CStringArrayEx(std::vector<std::string>{"update Users set Value = 'x;y' where UserId = 7", "", "12:34"}, ';');
        EXPECT_EQ(journal.Add(WM_USER_SQL_MULTIPLE, list), 2u);
        // Replayed here from another server's journal: it keeps its place there.
        list.journalSource = {"elsewhere", 12};
        EXPECT_EQ(journal.Add(WM_USER_SQL_QUERIES, list), 3u);
    }
    CSyncWriteJournal journal;
    ASSERT_TRUE(journal.Open(file));
    EXPECT_EQ(journal.Origin(), origin);
    EXPECT_FALSE(origin.empty());
    ASSERT_EQ(journal.Size(), 3u);

    const auto first = journal.Next(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->seq, 1u);
    EXPECT_EQ(first->message, WM_USER_SQL_MSG);
    EXPECT_EQ(first->sql, "insert into Users (UserId, Attribute, Value) values (?, 'a', 'b')");
    ASSERT_EQ(first->variables.size(), 1u);
    EXPECT_EQ(first->variables[0].GetString(), "7");
    EXPECT_TRUE(first->inTransaction);
    EXPECT_EQ(first->userName, "alice");
    EXPECT_EQ(first->rightsMask, 0x42);
    const auto second = journal.Next(first->seq);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, WM_USER_SQL_MULTIPLE);
    EXPECT_EQ(second->statements, (CStringArrayEx(std::vector<std::string>{"update Users set Value = 'x;y' where UserId = 7", "", "12:34"}, ';')));

    journal.TrimThrough(2);
    ASSERT_EQ(journal.Size(), 1u);
    const auto third = journal.Next(0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->seq, 3u);
    SyncRequestRecord replayed;
    third->Fill(replayed);
    EXPECT_EQ(replayed.journalSource.origin, "elsewhere");
    EXPECT_EQ(replayed.journalSource.seq, 12u);
    EXPECT_EQ(second->source.seq, 0u);
    journal.Clear();
    EXPECT_EQ(journal.Size(), 0u);
    EXPECT_EQ(journal.LastSeq(), 3u);
    SyncRequestRecord later;
    later.sql = "delete from Users";
    EXPECT_EQ(journal.Add(WM_USER_SQL_MSG, later), 4u);
}

// A server that gave its configuration up keeps the writes the master's copy lacked until they are
// replayed. Should it be master again before they all were, a copy of its configuration claims
// every write of its journal but those: the one it then makes too, and none it does not hold.
TEST(WriteJournal, ACopyClaimsNoWriteOfAConfigurationGivenUpThatWasNotReplayed)
{
    CScratchDir folder;
    CSyncWriteJournal journal;
    ASSERT_TRUE(journal.Open(folder.File("SyncJournal.db")));
    SyncRequestRecord write;
    write.sql = "delete from Users";
    for (int i = 0; i < 5; ++i) ASSERT_NE(journal.Add(WM_USER_SQL_MSG, write), 0u);
    // The master's copy held 1 and 2, and 3 was replayed before this server was master again.
    journal.TrimRuns({{1, 2}});
    journal.NoteReplaced();
    journal.TrimThrough(3);
    ASSERT_EQ(journal.Add(WM_USER_SQL_MSG, write), 6u);
    EXPECT_EQ(journal.NotHeld(), (std::vector<uint64_t>{4, 5}));

    const std::string copy = folder.File("copy.db");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &raw), SQLITE_OK);
    const SqliteConnection db(raw);
    ASSERT_TRUE(MarkDatabaseCopy(copy, journal.Origin(), journal.LastSeq(), journal.NotHeld()));
    std::string runs;
    const SqliteStatement read = PrepareSqlite(db.get(), "select First || '-' || Last from SyncAppliedWrites order by First");
    ASSERT_TRUE(read);
    while (sqlite3_step(read.get()) == SQLITE_ROW)
        runs += (runs.empty() ? "" : ",") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(read.get(), 0)));
    EXPECT_EQ(runs, "1-3,6-6");
}

// A copy of an earlier version notes each origin's highest write (all up to it held), and may
// still carry runs a newer server's copy brought it before: the two join, so no write the copy
// holds is taken for missing and replayed again, and none it lacks is claimed.
TEST(WriteJournal, AnEarlierVersionsMarksJoinTheRunsACopyCarriedOver)
{
    const struct
    {
        const char* name;
        std::vector<SyncSeqRun> carried;
        uint64_t mark;
        std::vector<SyncSeqRun> runs;
    } cases[] = {
        {"a run carried over from long before", {{1, 100}}, 5000, {{1, 5000}}},
        {"runs it reaches and one it does not", {{1, 100}, {4990, 6000}, {7000, 7100}}, 5000, {{1, 6000}, {7000, 7100}}},
        {"a run that touches its end", {{5001, 5010}}, 5000, {{1, 5010}}},
        {"a run past a gap before it", {{5002, 5010}}, 5000, {{1, 5000}, {5002, 5010}}},
        {"no run", {}, 5000, {{1, 5000}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScratchDir folder;
        CDBThread db;
        db.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(db.StartThread());
        const auto run = [&](const std::string& sql, const std::vector<BoundValue>& values) {
            EXPECT_EQ(RunBound(db, sql, values), 0) << sql;
        };
        run("Create table SyncJournalMarks (Origin text primary key, Seq integer)", {});
        run("Insert into SyncJournalMarks (Origin, Seq) values ('A', ?), ('B', 0)", {static_cast<int64_t>(c.mark)});
        run("Create table SyncAppliedWrites (Origin text, First integer, Last integer, primary key (Origin, First))", {});
        for (const auto& [first, last] : c.carried)
            run("Insert into SyncAppliedWrites (Origin, First, Last) values ('A', ?, ?)",
                {static_cast<int64_t>(first), static_cast<int64_t>(last)});
        run("Insert into SyncAppliedWrites (Origin, First, Last) values ('C', 1, 10)", {});
        CreateJournalMarks(db);
        EXPECT_EQ(AppliedRuns(db, "A"), c.runs);
        EXPECT_TRUE(AppliedRuns(db, "B").empty());
        EXPECT_EQ(AppliedRuns(db, "C"), (std::vector<SyncSeqRun>{{1, 10}}));
        EXPECT_TRUE(SelectText(db, "Select name from sqlite_master where name = 'SyncJournalMarks'", {}).empty());
        db.Stop(0);
    }
}

}  // namespace

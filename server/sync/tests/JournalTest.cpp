#include "SyncWriteJournal.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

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

}  // namespace

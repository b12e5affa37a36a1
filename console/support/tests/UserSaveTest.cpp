/*
 * Runs SaveWithUI against scripted answers and compares the calls it sent with golden files, or
 * checks single calls and the object's state afterwards. A successful save needs its answers in
 * stages: ScriptValidation for the checks, for a new user or group the insert into UserTree with
 * its row id, then ScriptTail for the remaining statements. Saved runs the save and returns the
 * recorded calls as text, which covers just the save because the fixture clears the record after
 * loading.
 */
#include "GoldenDump.h"
#include "UserFixture.h"

#include <gtest/gtest.h>

namespace {

class UserSaveTest : public CUserFixture
{
protected:
    // The checks of a passing Finish: rights, the name, and a badge nobody else holds.
    void ScriptValidation(bool cardNumber)
    {
        transport.Answer("GetPermissions", kUserRights);
        transport.Answer("SqlQuery", CountReply(0));
        // Goes in after the name count, as the badge is checked after the name. The table has no
        // rows, so nobody holds the card; without a card number this answer would be left over.
        if (cardNumber) transport.Answer("SqlQuery", RowsReply(Table({"UserId:int"}, {})));
    }

    // The statements after the attribute rows: overrides, access groups, schedule, unlock.
    void ScriptTail()
    {
        // With -1 these serve any number of calls, so it is the golden text, not the script, that
        // pins which statements are sent and how many.
        transport.Answer("SqlQueries", "0 retcode=0", -1);
        transport.Answer("SqlQuery", "0", -1);
        transport.Answer("execute", "0", -1);
    }

    std::string Saved(CUserConfiguration& user, bool expected = true)
    {
        // EXPECT rather than ASSERT: after a wrong result the calls are still returned, and the
        // golden comparison shows how far the save came.
        EXPECT_EQ(user.SaveWithUI(nullptr), expected);
        return Readable(transport.Calls());
    }
};

TEST_F(UserSaveTest, ANewUserIsCreatedLockedAndSavedWhole)
{
    // The defaults say ShowSelector is "YES", the parent group 5 says "NO". The last two checks
    // rest on this difference: the value must be "NO", and its origin must be 5, the group's id
    // rather than a plain yes or no.
    auto user = NewUser(5, UserRows(5, {{50, "ShowSelector", "NO", "NO", 0, 1}}));
    user->SetName("Ann");
    user->SetValue("CardNumber", "0042", false);
    ScriptValidation(true);
    // The returned row id 40 becomes the object's id, checked below.
    transport.AnswerContaining("SqlQuery", "insert into UserTree", RowsReply(Table({"last_insert_rowid():int"}, {{"40"}})));
    ScriptTail();
    const std::string calls = Saved(*user);
    ExpectGolden("support", "NewUserSave.txt", calls);
    EXPECT_EQ(user->GetId(), 40);
    EXPECT_FALSE(user->IsNew);
    // The inheritance columns stay on the object, so a retried Finish still knows them.
    EXPECT_EQ(user->IsValueFromGroup("ShowSelector"), 5);
    EXPECT_EQ(user->GetValue("ShowSelector"), "NO");
}

TEST_F(UserSaveTest, ANewGroupIsSavedAsAGroup)
{
    auto group = NewGroup(0);
    group->SetName("Nurses");
    group->SetValue("ShowSelector", "NO", true);
    // The scripted defaults carried "User", so this shows that the group class replaced it.
    EXPECT_EQ(group->GetValue("Type"), "Group");
    ScriptValidation(false);
    transport.AnswerContaining("SqlQuery", "insert into UserTree", RowsReply(Table({"last_insert_rowid():int"}, {{"41"}})));
    ScriptTail();
    ExpectGolden("support", "NewGroupSave.txt", Saved(*group));
}

TEST_F(UserSaveTest, AMovedUserChangesItsTreeRowAndItsChangedRows)
{
    auto user = Existing(12, 3,
                         UserRows(12, {{1, "Name", "U12", "U12"}, {2, "Type", "User", "User"}, {3, "Schedule", "NO", "NO"},
                                       {4, "InactivityTimeout", "120", "120"}}));
    // The user was loaded under parent 3, so 9 makes it a move. Of its four rows just
    // InactivityTimeout changes, from 120 to 300.
    user->NewParentId = 9;
    user->SetValue("InactivityTimeout", "300", false);
    ScriptValidation(false);
    ScriptTail();
    ExpectGolden("support", "MovedUserSave.txt", Saved(*user));
    // Once saved, the move is done and no longer pending on the object.
    EXPECT_FALSE(user->IsMoved());
}

TEST_F(UserSaveTest, ACopiedUserSavesTheSourcesValuesAndAccessGroupsAsItsOwn)
{
    auto user = Existing(12, 0,
                         UserRows(12, {{1, "Name", "U12", "U12"}, {2, "Type", "User", "User"}, {3, "Schedule", "NO", "NO"},
                                       {4, "InactivityTimeout", "120", "120"}, {5, "Permissions", "", ""}}));
    // Loading user 12 dropped its answers, so the source's load is scripted afresh. User 20
    // differs from 12 in Name, Schedule ("YES" against "NO") and InactivityTimeout (30 against
    // 120), so copied values can be told from the old ones.
    transport.AnswerContaining("execute", "UserProps",
                               ExecReply(UserRows(20, {{1, "Name", "Bo", "Bo"}, {3, "Schedule", "YES", "YES"},
                                                       {4, "InactivityTimeout", "30", "30"}, {5, "Permissions", "", ""}})));
    transport.AnswerContaining("SqlQuery", "FROM AccessGroups",
                               RowsReply(Table({"id:int", "Name", "SystemGroup:int"}, {{"1", "Unrestricted", "1"}, {"4", "Ward", "0"}})));
    // User 20 is in access group 4, "Ward"; the saved copy has to name user 12 instead.
    transport.AnswerContaining("SqlQuery", "FROM Permissions",
                               RowsReply(Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"}, {{"70", "user", "20", "4"}})));
    transport.AnswerContaining("SqlQuery", "table_info('Permissions')", PermissionSchema());
    transport.Answer("SqlQuery", "0", -1);
    user->CopyFrom(20);
    // Drops the answers and calls of CopyFrom, as Loaded does after a load, so the golden file
    // holds the save alone.
    transport.ForgetAllAnswers();
    transport.Answer("Unadvise", "0", -1);
    transport.ClearCalls();
    ScriptValidation(false);
    ScriptTail();
    ExpectGolden("support", "CopiedUserSave.txt", Saved(*user));
}

TEST_F(UserSaveTest, ARefusedInsertSendsNothingFurtherAndKeepsTheWizardOpen)
{
    auto user = NewUser(0, UserRows(0, {}));
    user->SetName("Ann");
    ScriptValidation(false);
    // A reply without rows brings no new id, which the save takes as a refusal. ScriptTail is left
    // out on purpose, as nothing may follow the insert.
    transport.AnswerContaining("SqlQuery", "insert into UserTree", "0");
    EXPECT_FALSE(user->SaveWithUI(nullptr));
    // No answer is left over, so the checks ran in full before the insert was tried.
    EXPECT_TRUE(transport.Unused().empty());
    const std::vector<std::string> calls = transport.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(calls.back().find("insert into UserTree"), std::string::npos) << calls.back();
    // Still new and still -1: the object keeps the state it had before the attempt.
    EXPECT_TRUE(user->IsNew);
    EXPECT_EQ(user->GetId(), -1);
}

TEST_F(UserSaveTest, NoScheduleDeletesTheUsersEventsEvenWhenSomeWereAdded)
{
    auto user = Existing(12, 0, UserRows(12, {{1, "Name", "U12", "U12"}, {2, "Schedule", "NO", "NO"}}));
    // The load may leave the schedule table without columns; it gets one before a row is added.
    if (user->Schedule.Rows.GetColumnCount() == 0) user->Schedule.Rows.AddColumn("Id", 3);
    user->Schedule.Rows.AddRows(1);
    ScriptValidation(false);
    ScriptTail();
    const std::string calls = Saved(*user);
    // The table holds a row here, so the delete follows from the Schedule value "NO" and not from
    // an empty table.
    EXPECT_NE(calls.find("DELETE FROM ScheduledEvents WHERE [ObjectType]='user' AND [ObjectId]=12"), std::string::npos)
        << calls;
}

} // namespace

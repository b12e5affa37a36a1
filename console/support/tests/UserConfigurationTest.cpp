/*
 * Exercises user configuration objects against a scripted server: what a user inherits from its
 * groups, the checks on names, card numbers and passwords, and copying from another user. A test
 * builds a user from attribute rows, queues the server's replies, and then compares own values,
 * effective values and messages. The recorded calls matter as much as the results, since several
 * rules say when the server must not be asked at all. Replies with the same key are queued in the
 * order of the queries.
 */
#include "GoldenDump.h"
#include "TimeEx.h"
#include "UserFixture.h"

#include <gtest/gtest.h>

namespace {

class UserConfigurationTest : public CUserFixture
{
};

TEST_F(UserConfigurationTest, ANewUserTakesWhatItsGroupImposesUntilItLeavesEveryGroup)
{
    // The clock is set before the user is created because creation stamps PasswordChangeTimestamp,
    // which is compared with this moment below.
    clock.SetTime(CTimeEx(2026, 3, 4, 12, 0, 0).GetTime());
    // Group 5 imposes ShowSelector, passes Permissions on from its group 2, leaves the timeout free.
    const CDataTable group = UserRows(5, {{50, "ShowSelector", "NO", "NO", 0, 1},
                                          {51, "Permissions", "", "", 2, 0},
                                          {52, "InactivityTimeout", "60", "60", 0, 0}});
    auto user = NewUser(5, group);
    // Each attribute shows one way down: ShowSelector comes from group 5, which imposes it;
    // Permissions names its origin, group 2, rather than the parent; the timeout stays the user's
    // own 120, since 5 does not impose its 60.
    const struct
    {
        const char* attribute;
        int64_t fromGroup;
        const char* effective;
    } inherited[] = {{"ShowSelector", 5, "NO"}, {"Permissions", 2, ""}, {"InactivityTimeout", 0, "120"}};
    for (const auto& c : inherited) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(user->IsValueFromGroup(c.attribute), c.fromGroup);
        EXPECT_EQ(user->GetValue(c.attribute), c.effective);
    }
    // An inherited row keeps what the user would have of its own.
    user->SetValue("ShowSelector", "MAYBE", false);
    EXPECT_EQ(user->GetOwnValue("ShowSelector"), "YES");
    double stamp = 0;
    SYSTEMTIME noon{};
    ASSERT_TRUE(CTimeEx(2026, 3, 4, 12, 0, 0).GetAsSystemTime(noon));
    ASSERT_TRUE(SystemTimeToOleDate(noon, stamp));
    // The timestamp is stored as the text of an OLE date, a count of days with the time of day as
    // its fraction. Parsing it back avoids depending on the text format, but the text must carry
    // enough digits for the comparison to hold.
    EXPECT_DOUBLE_EQ(std::stod(user->GetOwnValue("PasswordChangeTimestamp")), stamp);
    for (int64_t row = 0; row < user->Properties.GetRowCount(); ++row) EXPECT_EQ(user->Properties.GetRowState(row), 2);

    user->SetParentId(-1);
    EXPECT_EQ(user->GetParentId(), 0);
    EXPECT_EQ(user->IsValueFromGroup("ShowSelector"), 0);
    EXPECT_EQ(user->GetValue("ShowSelector"), "NO");
    // On leaving, the effective "NO" becomes the own value and replaces the "YES" kept until now,
    // so the user behaves as before. No server call is needed for that.
    EXPECT_EQ(user->GetOwnValue("ShowSelector"), "NO");
    EXPECT_TRUE(transport.Calls().empty());
}

TEST_F(UserConfigurationTest, AMoveRecomputesWhatTheNewGroupImposes)
{
    auto user = Existing(12, 3,
                         UserRows(12, {{1, "Imposed", "own", "own"},
                                       {2, "Passed", "own", "own"},
                                       {3, "Free", "own", "old", 3},
                                       {4, "Untouched", "own", "old", 3}}));
    transport.AnswerContaining("execute", "UserProps",
                               ExecReply(UserRows(9, {{90, "imposed", "g", "g", 0, 1},
                                                      {91, "Passed", "g", "h", 2, 0},
                                                      {92, "Free", "g", "g", 0, 0}})));
    user->SetParentId(9);
    // Group 9 imposes the first attribute, passes on its effective "h" for the second with 2 as
    // origin, and leaves the third to the user. The fourth is absent from its rows and keeps the
    // link to group 3.
    const struct
    {
        const char* attribute;
        int64_t fromGroup;
        const char* effective;
    } moved[] = {{"Imposed", 9, "g"}, {"Passed", 2, "h"}, {"Free", 0, "own"}, {"Untouched", 3, "old"}};
    for (const auto& c : moved) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(user->IsValueFromGroup(c.attribute), c.fromGroup);
        EXPECT_EQ(user->GetValue(c.attribute), c.effective);
    }
    EXPECT_TRUE(user->IsMoved());
    // A user has no modules to reload, so the rows of the new group are the only request, unlike
    // the move of a terminal.
    EXPECT_EQ(Readable(transport.Calls()), "execute(\"UserProps\", id: 9)\n");
}

TEST_F(UserConfigurationTest, NamesAreComparedWithoutCaseLeavingTheOwnRowOut)
{
    auto user = Existing(12, 0, UserRows(12, {{1, "Name", "U12", "U12"}, {2, "Type", "User", "User"}}));
    const struct
    {
        const char* name;
        int64_t others;
        bool valid;
        const char* message;
    } cases[] = {{"Nurse_ANN", 1, false, "Duplicate User Name"},
                 {"nurse_7", 0, true, ""},
                 {"Default", 0, false, "Cannot Use Name 'Default'"},
                 {"", 0, false, "Please enter a name"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        user->SetName(c.name);
        // Queued for every case, though only the first two names reach the server: "Default" and
        // the empty name are turned down beforehand. Hence the clearing after each case and the
        // total of two calls below.
        transport.Answer("SqlQuery", CountReply(c.others));
        std::string message;
        EXPECT_EQ(user->CheckName(message, false), c.valid);
        EXPECT_EQ(message, c.message);
        transport.ClearAnswers();
    }
    const std::vector<std::string> calls = transport.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The own row is left out, so a user saved again under its own name passes.
    EXPECT_NE(calls[0].find("lower(Value) = lower('Nurse_ANN')"), std::string::npos) << calls[0];
    EXPECT_NE(calls[0].find("[UserId]!=12"), std::string::npos) << calls[0];

    // The page checks skip the server.
    transport.ClearCalls();
    user->SetName("Ward");
    std::string message;
    EXPECT_TRUE(user->CheckName(message, true));
    EXPECT_TRUE(transport.Calls().empty());
}

TEST_F(UserConfigurationTest, CardNumbersAreCheckedForUsersThatHaveOne)
{
    auto user = Existing(12, 0, UserRows(12, {{1, "Type", "User", "User"}, {2, "CardNumber", "", ""}}));
    std::string message;
    // A user without a card number passes without a query; otherwise users with an empty number
    // would count as duplicates of each other.
    EXPECT_TRUE(user->CheckCardNumber(message));
    EXPECT_TRUE(transport.Calls().empty());

    // The number is handled as text: the leading zeros survive and the apostrophe is doubled in
    // the SQL.
    user->SetValue("CardNumber", "0042'7", false);
    transport.Answer("SqlQuery", RowsReply(Table({"UserId:int"}, {{"30"}})));
    // A match takes two queries, one for the id of the user holding the card and one for that
    // user's name. When the second finds no name, as in the next step, the message falls back to a
    // general text.
    transport.Answer("SqlQuery", RowsReply(Table({"Value"}, {{"Ann <b>"}})));
    EXPECT_FALSE(user->CheckCardNumber(message));
    EXPECT_EQ(message, "User Ann <b> is already assigned that Card Number");
    EXPECT_NE(transport.Calls()[0].find("'0042''7'"), std::string::npos) << transport.Calls()[0];

    transport.Answer("SqlQuery", RowsReply(Table({"UserId:int"}, {{"30"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"Value"}, {})));
    EXPECT_FALSE(user->CheckCardNumber(message));
    EXPECT_EQ(message, "Duplicate Card Number");

    transport.Answer("SqlQuery", RowsReply(Table({"UserId:int"}, {})));
    EXPECT_TRUE(user->CheckCardNumber(message));

    transport.ClearCalls();
    // A group is not checked even with a number filled in, so no query is made for "77".
    auto group = Existing(13, 0, UserRows(13, {{1, "Type", "Group", "Group"}, {2, "CardNumber", "77", "77"}}), 4096);
    EXPECT_TRUE(group->CheckCardNumber(message));
    EXPECT_TRUE(transport.Calls().empty());
}

TEST_F(UserConfigurationTest, QuietValidationSkipsTheDuplicateChecks)
{
    auto user = Existing(12, 0, UserRows(12, {{1, "Type", "User", "User"}, {2, "CardNumber", "5", "5"}}));
    user->SetName("Ann");
    transport.Answer("GetPermissions", "0 permissions=[\"Connect\", \"Edit Users\"]");
    // Passing true leaves out the name and card queries, so only the rights are queued. The
    // message pointer may be null when the caller needs just the verdict.
    EXPECT_TRUE(user->Validate(nullptr, true));
    transport.Answer("SqlQuery", CountReply(0));
    transport.Answer("SqlQuery", RowsReply(Table({"UserId:int"}, {{"30"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"Value"}, {{"Bo"}})));
    std::string message;
    EXPECT_FALSE(user->Validate(&message, false));
    EXPECT_EQ(message, "User Bo is already assigned that Card Number");
    EXPECT_TRUE(transport.Unused().empty());
    // A new object needs the right to create.
    user->IsNew = true;
    EXPECT_FALSE(user->Validate(&message, true));
}

TEST_F(UserConfigurationTest, PasswordRulesGoToTheServerWithTheEffectiveValues)
{
    auto user = Existing(12, 4,
                         UserRows(12, {{1, "MinimumPasswordLength", "0", "8", 4},
                                       {2, "PasswordMustHaveNumber", "YES", "YES"},
                                       {3, "PasswordMustHaveCapital", "NO", "NO"}}));
    transport.Answer("execute", ExecReply(Table({"Result"}, {{"Password must be at least 8 characters"}})));
    std::string message = "old";
    EXPECT_FALSE(user->ValidatePassword("abc", message));
    EXPECT_EQ(message, "Password must be at least 8 characters");
    // The first row alone carries the user id and the password; the other rows have 0 and an empty
    // text there. The length goes out as 8, the effective value from group 4, not the user's own
    // 0. PasswordMustHaveSymbol is missing from the user's rows and is still sent, with an empty
    // value.
    EXPECT_EQ(Readable(transport.Calls()),
              "execute(\"ValidateUserPassword\", UserId,Password,Attribute,Value: 12,abc,MinimumPasswordLength,8 "
              "| 0,,PasswordMustHaveNumber,YES | 0,,PasswordMustHaveCapital,NO | 0,,PasswordMustHaveSymbol,)\n");
    transport.Answer("execute", ExecReply(Table({"Result"}, {{"OK"}})));
    EXPECT_TRUE(user->ValidatePassword("abcdefg1", message));
    // Success clears the message, so the earlier refusal text cannot linger.
    EXPECT_EQ(message, "");
}

TEST_F(UserConfigurationTest, CopyKeepsTheIdentityAndWhatIsInherited)
{
    auto user = Existing(12, 3,
                         UserRows(12, {{1, "Name", "Ann", "Ann"},
                                       {2, "CardNumber", "11", "11"},
                                       {3, "Type", "User", "User"},
                                       {4, "InactivityTimeout", "120", "120"},
                                       {5, "ShowSelector", "YES", "NO", 3},
                                       {6, "Permissions", "", "", 3},
                                       {7, "Schedule", "NO", "NO", 3}}));
    transport.AnswerContaining("execute", "UserProps",
                               ExecReply(UserRows(20, {{1, "Name", "Bo", "Bo"},
                                                       {2, "CardNumber", "22", "22"},
                                                       {3, "Type", "Group", "Group"},
                                                       {4, "InactivityTimeout", "30", "45", 8},
                                                       {5, "ShowSelector", "AUTO", "AUTO"}})));
    user->CopyFrom(20);
    // The timeout takes the source's effective "45" as an own value, without the source's link to
    // group 8. ShowSelector is inherited from group 3: the copy replaces the hidden own value with
    // "AUTO", while the effective value stays "NO" until the user leaves that group.
    const struct
    {
        const char* attribute;
        const char* own;
        const char* effective;
    } copied[] = {{"Name", "Ann", "Ann"},
                  {"CardNumber", "11", "11"},
                  {"Type", "User", "User"},
                  {"InactivityTimeout", "45", "45"},
                  {"ShowSelector", "AUTO", "NO"}};
    for (const auto& c : copied) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(user->GetOwnValue(c.attribute), c.own);
        EXPECT_EQ(user->GetValue(c.attribute), c.effective);
    }
    // Inherited access groups and schedule: nothing but the source's rows was asked for.
    EXPECT_EQ(Readable(transport.Calls()), "execute(\"UserProps\", id: 20)\n");
    transport.ClearCalls();
    // Copying a user onto itself ends before any request is made.
    user->CopyFrom(12);
    EXPECT_TRUE(transport.Calls().empty());
}

} // namespace

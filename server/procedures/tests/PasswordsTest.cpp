/*
 * Tests the password rules and the change of a stored password, mostly through the procedures as a
 * console would call them. Answer builds the input table and returns the single result text, while
 * UserValue and Plain look at what was really stored. The cases cover the rules alone, policies
 * inherited from a group, a successful change, changes that must leave the rows alone, and the
 * right needed to change a password.
 */
#include "ProceduresFixture.h"

#include "ScrambledPassword.h"
#include "TimeEx.h"

#include <cmath>

namespace {

// The answer for a missing symbol quotes this list, so it has to match character for character.
// The double backslash stands for one.
const std::string kSymbols = "~!@#$%^&*()-_+/?\\[]{},.<>";

// Passwords are stored scrambled, so the tests turn the stored value back into plain text before
// comparing it.
class PasswordsTest : public ProceduresFixture
{
protected:
    // Runs the procedure with the id and password in columns 0 and 1 and, when given, the
    // policy rows in the columns `Attribute` and `Value`.
    std::string Answer(const char* procedure, int64_t userId, const std::string& password,
                       const std::vector<std::pair<std::string, std::string>>* policy = nullptr)
    {
        CDataTable input;
        input.AddColumn("UserId", 3);
        input.AddColumn("Password", 1);
        // A null policy leaves the two columns out, which makes the stored policy apply. An empty
        // policy still adds them and so counts as a policy given by the caller.
        if (policy)
        {
            input.AddColumn("Attribute", 1);
            input.AddColumn("Value", 1);
        }
        // At least one row is needed even for an empty policy, since row 0 carries the user id and
        // password.
        input.AddRows(policy ? std::max<int64_t>(1, int64_t(policy->size())) : 1);
        input.SetInt64(0, "UserId", userId);
        input.SetString(0, "Password", password);
        for (size_t i = 0; policy && i < policy->size(); ++i)
        {
            input.SetString(int64_t(i), "Attribute", (*policy)[i].first);
            input.SetString(int64_t(i), "Value", (*policy)[i].second);
        }
        const CDataTable output = RunAs(kAdmin, procedure, input);
        EXPECT_EQ(output.GetRowCount(), 1) << procedure;
        // EXPECT does not stop the test, so the row count is tested again before row 0 is read.
        return output.GetRowCount() == 1 ? output.GetString(0, "Result") : "<no answer>";
    }
    std::string UserValue(int64_t userId, const std::string& attribute)
    {
        const CDataTable rows = Rows("select Value from Users where UserId = " + std::to_string(userId) +
                                     " and Attribute = '" + attribute + "'");
        return rows.GetRowCount() ? rows.GetStringAt(0, 0) : "<none>";
    }
    static std::string Scrambled(const std::string& plain)
    {
        CScrambledPassword password;
        password.SetPlain(plain);
        return password.GetScrambled();
    }
    static std::string Plain(const std::string& scrambled)
    {
        CScrambledPassword password;
        password.SetScrambled(scrambled);
        return password.GetPlain();
    }
};

// The rules run in order and the first one broken names itself; only "YES" switches a rule on.
TEST_F(PasswordsTest, PolicyRulesAnswerInOrder)
{
    using Policy = std::vector<std::pair<std::string, std::string>>;
    // This one setting asks for both cases: "123!!" lacks a capital, and "ABC123" lacks a lower
    // case letter.
    const Policy capital{{"PasswordMustHaveCapital", "YES"}};
    const std::string forbidden = "Password cannot contain the characters '\"`";
    // User 99 has no rows, so only the policy given here counts. A minimum of 0, -3 or "abc" sets
    // no limit. The literal "\xc3\xa9" "ab" is split because a and b are hex digits and would
    // otherwise be read as part of the escape; it is 4 bytes but 3 characters. The blank, =, ;, |
    // and : are not accepted as symbols, while a backslash is.
    const struct
    {
        Policy policy;
        std::string password;
        std::string answer;
    } cases[] = {
        {capital, "123!!", "Password must contain a capital letter"},
        {capital, "ABC123", "Password must contain a lower case letter"},
        {capital, "aBc", "OK"},
        // Letters outside ASCII have no case here.
        {capital, "\xc4\xe4x", "Password must contain a capital letter"},
        {{{"PasswordMustHaveNumber", "yes"}}, "abc", "OK"},
        {{{"PasswordMustHaveNumber", "YES"}}, "abc", "Password must contain a number"},
        {{{"PasswordMustHaveNumber", "YES"}}, "ab7", "OK"},
        {{{"MinimumPasswordLength", "0"}}, "", "OK"},
        {{{"MinimumPasswordLength", "-3"}}, "", "OK"},
        {{{"MinimumPasswordLength", "abc"}}, "", "OK"},
        {{{"MinimumPasswordLength", "4"}}, "\xc3\xa9" "ab", "OK"},  // length counts bytes
        {{{"MinimumPasswordLength", "8"}, {"PasswordMustHaveNumber", "YES"}}, "abc",
         "Password must be at least 8 characters long"},
        {{{"PasswordMustHaveSymbol", "YES"}}, "abc", "Password must contain one of these symbols " + kSymbols},
        {{{"PasswordMustHaveSymbol", "YES"}}, "a b=c;d|e:f", "Password must contain one of these symbols " + kSymbols},
        {{{"PasswordMustHaveSymbol", "YES"}}, "a\\b", "OK"},
        {{{"PasswordMustHaveSymbol", "YES"}, {"PasswordMustHaveNumber", "YES"}, {"PasswordMustHaveCapital", "YES"}},
         "Ab1!\"", forbidden},
        {{}, "it's", forbidden},
        {{}, "`", forbidden},
        // A row without an attribute supplies nothing.
        {{{"", "YES"}, {"MinimumPasswordLength", "3"}}, "ab", "Password must be at least 3 characters long"},
    };
    for (const auto& c : cases) EXPECT_EQ(Answer("ValidateUserPassword", 99, c.password, &c.policy), c.answer) << c.password;
}

// Without policy rows the user's effective values apply, inherited from its group; with them the
// stored values are not read at all, and an unknown user has no policy but the forbidden marks.
TEST_F(PasswordsTest, StoredPolicyComesFromTheUsersGroups)
{
    Sql("INSERT INTO UserTree (UserId, ParentId) VALUES (1, 0), (2, 1)");
    // The group's minimum of 6 has UseGroupValue 1 and so beats the user's own 0. The digit rule
    // is the user's own.
    Sql("INSERT INTO Users (UserId, Attribute, Value, UseGroupValue) VALUES (1, 'MinimumPasswordLength', '6', 1),"
        " (2, 'Name', 'ann', 0), (2, 'MinimumPasswordLength', '0', 0), (2, 'PasswordMustHaveNumber', 'YES', 0)");
    RebuildTrees();
    // "abc" has 3 bytes and fails the group's 6; "abcdef" reaches 6 but has no digit; "abcde7"
    // meets both.
    EXPECT_EQ(Answer("ValidateUserPassword", 2, "abc"), "Password must be at least 6 characters long");
    EXPECT_EQ(Answer("ValidateUserPassword", 2, "abcdef"), "Password must contain a number");
    EXPECT_EQ(Answer("ValidateUserPassword", 2, "abcde7"), "OK");
    const std::vector<std::pair<std::string, std::string>> unrelated{{"Shell", "kiosk"}};
    // A single unrelated row is enough to replace the stored policy, so "abc" passes although it
    // is too short for the stored one.
    EXPECT_EQ(Answer("ValidateUserPassword", 2, "abc", &unrelated), "OK");
    EXPECT_EQ(Answer("ValidateUserPassword", 404, "", nullptr), "OK");
    EXPECT_EQ(Answer("ValidateUserPassword", 404, "a\"b"), "Password cannot contain the characters '\"`");
}

TEST_F(PasswordsTest, ChangeStoresTheScrambledPasswordAndItsTime)
{
    // The scrambled text is placed between SQL quotes as it is, so it must not contain an
    // apostrophe.
    Sql("INSERT INTO Users (UserId, Attribute, Value) VALUES (3, 'Name', 'bo'), (3, 'Password', '" + Scrambled("old") +
        "'), (3, 'RequirePasswordChange', 'YES'), (3, 'PasswordChangeTimestamp', '0'), (3, 'PasswordMustHaveNumber', 'YES')");
    const std::string secret = "N3w secret";
    EXPECT_EQ(Answer("ChangeUserPassword", 3, "no digits"), "Password must contain a number");
    // A refused password must leave the old one in place.
    EXPECT_EQ(Plain(UserValue(3, "Password")), "old");

    EXPECT_EQ(Answer("ChangeUserPassword", 3, secret), "OK");
    EXPECT_EQ(UserValue(3, "RequirePasswordChange"), "NO");
    EXPECT_NE(UserValue(3, "Password"), secret);
    EXPECT_EQ(Plain(UserValue(3, "Password")), secret);
    const double stamp = std::stod(UserValue(3, "PasswordChangeTimestamp"));
    // OLE dates count days, so 1.0 / 1440 is one minute: the timestamp has to be from this test
    // run and not the old 0.
    EXPECT_LT(std::fabs(stamp - GetCurrentOleDate()), 1.0 / 1440);

    // The procedure takes the same password again; only the terminal's change request refuses it.
    EXPECT_EQ(Answer("ChangeUserPassword", 3, secret), "OK");
    CStoredProcedures procedures;
    std::string message = "kept";
    // The last argument turns on the comparison with the stored password. The message starts as
    // "kept" to show that a refusal overwrites it and a success empties it.
    EXPECT_FALSE(procedures.CheckPasswordPolicy(thread, 3, secret, message, nullptr, true));
    EXPECT_EQ(message, "New password must be different than old password");
    // This password needs its digit, because the stored number rule of user 3 applies here as
    // well.
    EXPECT_TRUE(procedures.CheckPasswordPolicy(thread, 3, "other 1", message, nullptr, true));
    EXPECT_EQ(message, "");
    EXPECT_EQ(LogText().find(secret), std::string::npos) << "a password is never logged";
}

TEST_F(PasswordsTest, NothingIsReportedChangedThatWasNot)
{
    Sql("INSERT INTO Users (UserId, Attribute, Value) VALUES (4, 'Name', 'cy'), (4, 'RequirePasswordChange', 'YES')");
    const int64_t before = Rows("select count(*) from Users").GetInt64At(0, 0);
    EXPECT_EQ(Answer("ChangeUserPassword", 77, "anything"), "Unknown user");
    // User 4 exists but has no Password row. The change does not create one, and since nothing was
    // stored, RequirePasswordChange stays YES.
    EXPECT_EQ(Answer("ChangeUserPassword", 4, "anything"), "Password not changed");
    EXPECT_EQ(UserValue(4, "RequirePasswordChange"), "YES");
    EXPECT_EQ(Rows("select count(*) from Users").GetInt64At(0, 0), before);
    // The policy is checked before the user is looked up, so a forbidden mark is reported even for
    // an unknown user.
    EXPECT_EQ(Answer("ChangeUserPassword", 77, "with \"quote\""), "Password cannot contain the characters '\"`");
    // Too long for the stored form's length header: not stored as an empty password.
    Sql("INSERT INTO Users (UserId, Attribute, Value) VALUES (4, 'Password', '" + Scrambled("kept") + "')");
    // The Password row exists now, so this refusal comes from the length alone, and the old value
    // has to survive it.
    EXPECT_EQ(Answer("ChangeUserPassword", 4, std::string(70000, 'x')), "Password not changed");
    EXPECT_EQ(Plain(UserValue(4, "Password")), "kept");
}

// A console without the right to modify users (here one with "Connect") is told "Access Denied";
// no right is needed to validate.
TEST_F(PasswordsTest, ChangingNeedsTheModifyUsersRight)
{
    Sql("INSERT INTO Users (UserId, Attribute, Value) VALUES (5, 'Password', '" + Scrambled("old") + "')");
    CDataTable input = TextTable({"UserId|Password", "5|new"});
    for (const Account& account : {kNobody, kReader})
        EXPECT_EQ(Dump(RunAs(account, "ChangeUserPassword", input, TextTable({"kept", "x"}))),
                  (Lines{"Result|Error", "Access Denied|"}))
            << account.name;
    // The refusal has to come before the write, so the old password is still there after both
    // attempts.
    EXPECT_EQ(Plain(UserValue(5, "Password")), "old");
    EXPECT_EQ(Dump(RunAs(kNobody, "ValidateUserPassword", input)), (Lines{"Result", "OK"}));
}

}  // namespace

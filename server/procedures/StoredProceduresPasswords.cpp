/*
 * Judges a password against a policy and stores a new one for a user. The policy comes from a
 * table given by the caller or from the user's properties as resolved through the groups, and its
 * rules are tried in a fixed order until one is broken. A change runs that check first, then
 * confirms that there is a row to update, scrambles the text and sends the updates as one batch.
 * When a call returns false, message holds the reason; when it returns true, message is empty.
 */
#include "StoredProcedures.h"

#include "Atoi.h"
#include "BoundTexts.h"
#include "BrevaneQuery.h"
#include "DBRequests.h"
#include "DBThread.h"
#include "DataTable.h"
#include "LogFile.h"
#include "NumberText.h"
#include "ScrambledPassword.h"
#include "StringArrayEx.h"
#include "StringEx.h"
#include "TimeEx.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kSymbols = "~!@#$%^&*()-_+/?\\[]{},.<>";
// Refused whatever the policy says. None of them occurs in kSymbols, so a required symbol can
// still be supplied.
constexpr std::string_view kForbidden = "'\"`";

// The policy's values; the texts of an unset value are empty.
struct PasswordPolicy
{
    std::string minimumLength;
    std::string mustHaveNumber;
    std::string mustHaveCapital;
    std::string mustHaveSymbol;
    // The scrambled form of the current password, used only when the new one must differ from it.
    std::string password;
};

// The value of the first row naming the attribute (any case); empty when none does.
std::string PolicyValue(const CDataTable& rows, const char* attribute, const char* valueColumn)
{
    const int64_t row = rows.FindRowString("Attribute", attribute);
    return row < 0 ? std::string() : rows.GetString(row, valueColumn);
}

// The values are assigned by position, so their order here must stay that of the fields in
// PasswordPolicy.
PasswordPolicy ReadPolicy(const CDataTable& rows, const char* valueColumn)
{
    return {PolicyValue(rows, "MinimumPasswordLength", valueColumn),
            PolicyValue(rows, "PasswordMustHaveNumber", valueColumn),
            PolicyValue(rows, "PasswordMustHaveCapital", valueColumn),
            PolicyValue(rows, "PasswordMustHaveSymbol", valueColumn), PolicyValue(rows, "Password", valueColumn)};
}

// The length is passed along because a string_view need not end in a null character.
bool ContainsAnyOf(const std::string& text, std::string_view set)
{
    return text.find_first_of(set.data(), 0, set.size()) != std::string::npos;
}

// Letters of the C locale only: other bytes have no case.
bool HasUpper(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool HasLower(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The first rule the password breaks, or nothing.
std::string PolicyFailure(const PasswordPolicy& policy, const std::string& password, bool mustDiffer)
{
    // This rule comes first, so reuse is reported even when the password breaks other rules too.
    // The stored form is turned back into plain text and compared exactly, upper and lower case
    // included.
    if (mustDiffer)
    {
        CScrambledPassword stored;
        stored.SetScrambled(policy.password);
        if (stored.GetPlain() == password) return "New password must be different than old password";
    }
    if (ContainsAnyOf(password, kForbidden))
        return "Password cannot contain the characters " + std::string(kForbidden);
    // A minimum of 0 or less sets no limit. The test for that must come before the cast, since a
    // negative number cast to size_t becomes huge and would refuse every password. The length is
    // counted in bytes, so a character of two bytes counts twice. With a minimum of 8, "Abcdef"
    // stops here at 6 and the rules below are not tried.
    const int minimum = Atoi(policy.minimumLength);
    if (minimum > 0 && password.size() < size_t(minimum))
    {
        // The sentence takes 42 characters without its number. Ten digits and the terminator bring
        // it to 53, which fits in 64.
        char text[64];
        std::snprintf(text, sizeof text, "Password must be at least %d characters long", minimum);
        return text;
    }
    // Only the exact text YES switches a rule on; an empty or differently written value leaves it
    // off.
    if (policy.mustHaveNumber == "YES" && !ContainsAnyOf(password, kDigits)) return "Password must contain a number";
    // This one setting asks for both cases: "ABC1" has a capital letter but still fails for want
    // of a lower case one.
    if (policy.mustHaveCapital == "YES")
    {
        if (!HasUpper(password)) return "Password must contain a capital letter";
        if (!HasLower(password)) return "Password must contain a lower case letter";
    }
    if (policy.mustHaveSymbol == "YES" && !ContainsAnyOf(password, kSymbols))
        return "Password must contain one of these symbols " + std::string(kSymbols);
    return {};
}

// What the user's rows hold: any row at all, and a Password row.
struct StoredUser
{
    bool exists = false;
    bool hasPassword = false;
};

// A failed select gives the same answer as a user without rows, so the caller refuses the change
// in both cases.
StoredUser ReadStoredUser(CDBThread& db, int64_t userId)
{
    CBrevaneQuery query;
    query.SetTable("Users", CConstructSql::StatementSelect);
    query.AddColumn("Attribute");
    query.AddWhereInt64("UserId", userId, "=", "");
    CDataTable rows;
    if (query.ExecuteInto(db, rows) != SQLITE_OK) return {};
    return {rows.GetRowCount() > 0, rows.FindRowString("Attribute", "Password") >= 0};
}

// Builds the text of an update for one attribute row without running it. An update does not create
// a missing row, which is why the caller looks for the Password row beforehand. Values that must
// stand in the statement as they are, such as a placeholder or a number, are passed with quote
// false.
std::string UpdateAttribute(int64_t userId, const char* attribute, const std::string& value, bool quote)
{
    CConstructSql update;
    update.SetTable("Users", CConstructSql::StatementUpdate);
    update.AddSetString("Value", value, quote);
    update.AddWhereString("Attribute", attribute, "=", "AND", true);
    update.AddWhereInt64("UserId", userId, "=", "");
    return update.GetSql();
}

}  // namespace

// A given policy table is read from its Value column. Without one, the user's properties are
// resolved and read from GroupValue, so that a value imposed by a group wins over the user's own.
bool CStoredProcedures::CheckPasswordPolicy(CDBThread& db, int64_t userId, const std::string& password,
                                            std::string& message, const CDataTable* policy, bool mustDiffer)
{
    PasswordPolicy rules;
    if (policy)
    {
        rules = ReadPolicy(*policy, "Value");
    }
    else
    {
        const CStringArrayEx names({"MinimumPasswordLength", "PasswordMustHaveNumber", "PasswordMustHaveCapital",
                                    "PasswordMustHaveSymbol", "Password"},
                                   ';');
        CDataTable effective;
        GetUserProperties(db, userId, &names, effective);
        rules = ReadPolicy(effective, "GroupValue");
    }
    message = PolicyFailure(rules, password, mustDiffer);
    return message.empty();
}

// Nothing is written until all the checks have passed. The policy is asked with mustDiffer false,
// so setting the current password again is accepted.
bool CStoredProcedures::SetUserPassword(CDBThread& db, int64_t userId, const std::string& password,
                                        std::string& message)
{
    if (!CheckPasswordPolicy(db, userId, password, message, nullptr, false)) return false;
    const StoredUser user = ReadStoredUser(db, userId);
    if (!user.exists)
    {
        GetLogFile().LogAlways("Password of user %lld not changed: no such user\n", static_cast<long long>(userId));
        message = "Unknown user";
        return false;
    }
    // Without a Password row the updates would only mark the change as made.
    if (!user.hasPassword)
    {
        GetLogFile().LogAlways("Password of user %lld not changed: the user has no Password row\n",
                               static_cast<long long>(userId));
        message = "Password not changed";
        return false;
    }
    CScrambledPassword scrambler;
    scrambler.SetPlain(password);
    const std::string scrambled = scrambler.GetScrambled();
    // Too long for the stored form: storing the empty text would clear the password.
    if (scrambled.empty() && !password.empty())
    {
        GetLogFile().LogAlways("Password of user %lld not changed: too long to store\n", static_cast<long long>(userId));
        message = "Password not changed";
        return false;
    }

    CStringArrayEx statements;
    CBoundTexts values;
    // The statements run in this order, and the count must directly follow the Password update:
    // SQLite's changes() reports the rows of the latest insert, update or delete.
    statements.Add(UpdateAttribute(userId, "RequirePasswordChange", "NO", true));
    // The scrambled text travels as a bound value. What goes into the statement is the text
    // returned by Add, hence unquoted, and `values` must live until ExecuteQueries has returned.
    statements.Add(UpdateAttribute(userId, "Password", values.Add(scrambled), false));
    // How many Password rows the update before it changed.
    statements.Add("select changes()");
    // Stands after the count, which would otherwise report this row instead of the Password row.
    statements.Add(UpdateAttribute(userId, "PasswordChangeTimestamp", FormatFixed(GetCurrentOleDate()), false));
    CDataTable result;
    const int rc = db.ExecuteQueries(statements, &values.Get(), &result, "System", kAllRights, kForwardToMaster);
    // The table must be known to have a cell before it is read. A count of 0 means that the
    // Password row was gone by the time the update ran, and is treated as a failure even though
    // SQLite reported none.
    if (rc != SQLITE_OK || result.GetColumnCount() == 0 || result.GetRowCount() == 0 || result.GetInt64At(0, 0) == 0)
    {
        GetLogFile().LogAlways("Password of user %lld not changed (SQLite result %d)\n", static_cast<long long>(userId),
                               rc);
        message = "Password not changed";
        return false;
    }
    message.clear();
    return true;
}

// Passwords and policy values as consoles send them: the check answers true exactly when its
// message is empty, names one of its rules otherwise, never passes a forbidden mark or a password
// shorter than the minimum, and answers the same twice.
#include "Atoi.h"
#include "DBThread.h"
#include "DataTable.h"
#include "FuzzCheck.h"
#include "StoredProcedures.h"
#include "StringEx.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool IsRuleMessage(const std::string& message)
{
    for (const char* start : {"Password cannot contain the characters ", "Password must be at least ",
                              "Password must contain a number", "Password must contain a capital letter",
                              "Password must contain a lower case letter", "Password must contain one of these symbols "})
        if (message.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first line is the password, every further line one policy row "Attribute=Value".
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t end = text.find('\n');
    const std::string password(text.substr(0, end));
    CDataTable policy;
    const int64_t attribute = policy.AddColumn("Attribute", 1);
    const int64_t value = policy.AddColumn("Value", 1);
    // The check reads the first row naming the minimum, also when its value is empty.
    std::string minimum;
    bool minimumSeen = false;
    for (size_t start = end; start != std::string_view::npos && start < text.size();)
    {
        const size_t next = text.find('\n', start + 1);
        const std::string line(text.substr(start + 1, next == std::string_view::npos ? next : next - start - 1));
        const size_t equals = line.find('=');
        const std::string rowValue = equals == std::string::npos ? "" : line.substr(equals + 1);
        const int64_t row = policy.AddRows(1);
        policy.SetStringAt(row, attribute, line.substr(0, equals));
        policy.SetStringAt(row, value, rowValue);
        // A line without "=" is a row with an empty value.
        if (!minimumSeen && EqualNoCase(line.substr(0, equals), "MinimumPasswordLength")) {
            minimum = rowValue;
            minimumSeen = true;
        }
        start = next;
    }

    // With policy rows the database is never asked.
    static CDBThread unused;
    CStoredProcedures procedures;
    std::string message = "x";
    const bool passed = procedures.CheckPasswordPolicy(unused, 1, password, message, &policy, false);
    FUZZ_CHECK(passed == message.empty());
    if (!passed) FUZZ_CHECK(IsRuleMessage(message));
    if (password.find_first_of("'\"`") != std::string::npos) FUZZ_CHECK(!passed);
    if (passed && Atoi(minimum) > 0) FUZZ_CHECK(password.size() >= size_t(Atoi(minimum)));
    std::string again;
    FUZZ_CHECK(procedures.CheckPasswordPolicy(unused, 1, password, again, &policy, false) == passed && again == message);
    return 0;
}

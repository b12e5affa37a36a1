/*
 * Creates a terminal record by copying the one named "Default" under a generated name.
 * AutoCreateTerminal reads the mask, collects the names that begin with it, takes the first free
 * number and has the stored procedure make the copy. A process-wide lock covers these steps; the
 * integrity check of the new record follows outside it.
 */
#include "AutoCreateTerminal.h"

#include "BoundStatement.h"
#include "DataTable.h"
#include "Int64Array.h"
#include "StoredProcedures.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// Without a settings row the mask is "Auto"; an empty value is kept as it is.
std::string ReadAutoCreateMask(CDBThread& db)
{
    CDataTable settings;
    RunBound(db, "Select AutoCreateMask from BrevaneConfig", {}, {.result = &settings});
    return settings.GetRowCount() > 0 ? settings.GetStringAt(0, 0) : "Auto";
}

std::vector<std::string> NamesStartingWith(CDBThread& db, const std::string& mask)
{
    CDataTable rows;
    // Comparing a prefix with substr, not LIKE, keeps "%" and "_" in a mask literal. The mask is
    // bound twice, once for its length and once for the comparison.
    RunBound(db, "Select Value from Terminals where Attribute='Name' and substr(Value, 1, length(?))=?", {mask, mask},
             {.result = &rows});
    std::vector<std::string> names;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) names.push_back(rows.GetStringAt(row, 0));
    return names;
}

// The number a name gives after the mask as "%d" would write it; -1 for any other name.
int64_t NumberAfter(const std::string& mask, const std::string& name)
{
    if (name.size() <= mask.size() || name.compare(0, mask.size(), mask) != 0) return -1;
    const std::string digits = name.substr(mask.size());
    // With mask "Auto", "Auto7" gives 7, while "Auto07", "Auto" and "Auto7b" give -1. Eighteen
    // digits still fit an int64_t, so stoll cannot overflow.
    if (digits.size() > 18 || (digits.size() > 1 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(digits);
}

}  // namespace

std::string FirstFreeAutoCreateName(const std::string& mask, const std::vector<std::string>& names)
{
    std::set<int64_t> taken;
    // Names without a usable number add -1, which the search from 0 never meets. Auto0, Auto1 and
    // Auto3 lead to Auto2.
    for (const std::string& name : names) taken.insert(NumberAfter(mask, name));
    int64_t number = 0;
    while (taken.count(number)) ++number;
    return mask + std::to_string(number);
}

std::string AutoCreateTerminal(CDBThread& db, const std::string& mac, const std::string& model, int64_t* newId)
{
    static std::mutex creating;
    CStoredProcedures procedures;
    int64_t id = 0;
    std::string name;
    {
        std::lock_guard lock(creating);
        const std::string mask = ReadAutoCreateMask(db);
        name = FirstFreeAutoCreateName(mask, NamesStartingWith(db, mask));
        CDataTable templates;
        RunBound(db, "Select TerminalId from Terminals where Attribute='Name' and Value='Default'", {},
                 {.result = &templates});
        if (templates.GetRowCount() == 0) return {};
        CDataTable copy;
        procedures.DuplicateTerminal(db, templates.GetInt64At(0, 0), name, mac, model, copy);
        if (copy.GetRowCount() == 0 || !copy.FindColumn("Id")) return {};
        id = copy.GetInt64(0, "Id");
    }
    // The name is already taken by the copied record, so the lock is no longer needed here.
    CInt64Array ids;
    ids.Add(id);
    procedures.CheckTerminalIntegrity(db, ids, nullptr);
    if (newId) *newId = id;
    return name;
}

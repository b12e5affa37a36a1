#include "ConsoleChangeRows.h"

#include "DBChangedData.h"
#include "DataTable.h"
#include "StringEx.h"
#include "TablePolicy.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

bool Holds(int64_t rights, uint64_t required) { return (uint64_t(rights) & required) == required; }

// What an action on the table needs, from the policy of the database that has it (the two
// databases name no table alike); a table without policy needs Read to read and Write to change.
uint64_t Requirement(const std::string& table, int action)
{
    static const PolicyMap config = ConfigurationPolicies();
    static const PolicyMap history = HistoryPolicies();
    for (const PolicyMap* policies : {&config, &history})
        if (const auto it = policies->find(table); it != policies->end())
            return it->second(action, table.c_str(), nullptr) & ~kNotReplicated;
    return action == SQLITE_READ ? 0x1 : 0x2;
}

// Password columns, and the attributes of the attribute tables that hold one.
bool IsPasswordName(const std::string& name)
{
    return EqualNoCase(name, "Password") || EqualNoCase(name, "WindowsPassword") ||
           EqualNoCase(name, "UnknownPassword");
}

// The value columns of a row's name/value pairs that carry a password: a pair named for a
// password column, or the "Value" of an attribute row whose "Attribute" is a password.
std::vector<int64_t> SecretValues(const CDataTable& changes, int64_t row)
{
    std::vector<int64_t> secrets;
    const int64_t first = changes.FindColumnIndex("DataColumnName_0");
    if (first < 0) return secrets;
    bool passwordAttribute = false;
    int64_t value = -1;
    for (int pair = 0; pair < CChangeTableColumns::kPairs; ++pair) {
        const int64_t name = first + 2 * pair;
        if (name + 1 >= changes.GetColumnCount()) break;
        const std::string column = changes.GetStringAt(row, name);
        if (IsPasswordName(column)) secrets.push_back(name + 1);
        if (EqualNoCase(column, "Attribute") && IsPasswordName(changes.GetStringAt(row, name + 1)))
            passwordAttribute = true;
        if (EqualNoCase(column, "Value")) value = name + 1;
    }
    if (passwordAttribute && value >= 0) secrets.push_back(value);
    return secrets;
}

}  // namespace

CConsoleChangeRows::CConsoleChangeRows(const CDataTable& changes) : m_changes(changes)
{
    const CChangeTableColumns columns(changes);
    m_rows.reserve(size_t(changes.GetRowCount()));
    for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
        std::string table = columns.TableOf(changes, row);
        const uint64_t read = Requirement(table, SQLITE_READ);
        const uint64_t modify = Requirement(table, SQLITE_UPDATE);
        m_rows.push_back(
            Row{std::move(table), columns.IsGlobal(changes, row), read, modify, SecretValues(changes, row)});
    }
}

std::vector<std::string> CConsoleChangeRows::For(const std::vector<std::string>& tables, int64_t rights) const
{
    CTableRowArray selected;
    bool blanked = false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (!row.global && !std::binary_search(tables.begin(), tables.end(), row.table)) continue;
        if (!Holds(rights, row.readRight)) continue;
        selected.Add(int64_t(i));
        blanked = blanked || (!row.secrets.empty() && !Holds(rights, row.modifyRight));
    }
    std::vector<std::string> variant;
    if (selected.GetSize() == 0) return variant;
    if (selected.GetSize() == m_changes.GetRowCount() && !blanked) {
        m_changes.ToVariant(variant);
        return variant;
    }
    CDataTable part;
    m_changes.CopyStructureTo(part);
    part.AppendRowList(m_changes, selected);
    for (int64_t out = 0; out < part.GetRowCount(); ++out) {
        const Row& row = m_rows[size_t(selected.GetAt(out))];
        if (Holds(rights, row.modifyRight)) continue;
        for (const int64_t column : row.secrets) part.SetStringAt(out, column, "");
    }
    part.ToVariant(variant);
    return variant;
}

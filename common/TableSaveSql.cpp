// The DELETE, UPDATE and INSERT statements that store a CDataTable's changes in a database table.
#include "ConstructSql.h"
#include "DataTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

// Joins several lambdas into one callable, so that std::visit selects the one matching the type
// the variant holds.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The table name is written into the statements as given, so it must be a plain name.
bool IsPlainTableName(std::string_view name)
{
    // The dot admits a qualified name such as main.items, while blanks, quotes and brackets are
    // refused. Taking unsigned char keeps isalnum defined for bytes above 127.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.';
    });
}

// The statement builder passes names holding '(' or '*' through unbracketed.
bool IsBracketableName(std::string_view name) { return !name.empty() && name.find_first_of("(*") == std::string_view::npos; }

int64_t RemovedCount(const CRemovedValues& values)
{
    // A null alternative counts as no removed values, which brings the minimum in BuildDeleteSql
    // down to 0.
    return std::visit(Overloaded{[](std::nullptr_t) -> int64_t { return 0; },
                                 [](const auto* array) -> int64_t { return array->GetSize(); }},
                      values);
}

void AddRemovedCondition(CConstructSql& sql, const std::string& key, const CRemovedValues& values, int64_t i)
{
    std::visit(Overloaded{
                   [](std::nullptr_t) {},
                   [&](const CStringArray* a) { sql.AddWhereString(key, a->GetAt(i), "=", "AND", true); },
                   [&](const CTableRowArray* a) { sql.AddWhereInt(key, static_cast<int>(a->GetAt(i)), "=", "AND"); },
                   [&](const CInt64Array* a) { sql.AddWhereInt64(key, a->GetAt(i), "=", "AND"); },
                   [&](const CDoubleArray* a) { sql.AddWhereDouble(key, a->GetAt(i), "=", "AND"); },
                   [&](const CBlobArray* a) {
                       // The blob arrives as finished literal text, hence false where the string
                       // case passes true.
                       sql.AddWhereString(key, SqlBlobLiteral(a->GetAt(i).GetBytes()), "=", "AND", false);
                   },
               },
               values);
}

}  // namespace

bool CDataTable::IsKeyColumnName(std::string_view name) const
{
    // Lengths are compared first because strncasecmp is bounded by the key's length and the view
    // need not be zero-terminated.
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const std::string& key) {
        return key.size() == name.size() && strncasecmp(key.data(), name.data(), key.size()) == 0;
    });
}

// Checks all names before building anything, then puts the deletions ahead of the row statements.
// Run in that order, a new row that reuses a removed key is not deleted again.
int CDataTable::BuildSaveSql(std::string_view tableName, bool insertKeys, std::vector<std::string>& statements) const
{
    if (!IsPlainTableName(tableName)) return SQLITE_ERROR;
    for (int64_t position = 0; position < GetColumnCount(); ++position)
        if (!IsBracketableName(GetColumnName(position))) return SQLITE_ERROR;
    if (!std::all_of(m_keys.begin(), m_keys.end(), IsBracketableName)) return SQLITE_ERROR;

    // All or nothing: a refused row leaves the caller's list as it was.
    std::vector<std::string> built;
    if (!m_keys.empty()) BuildDeleteSql(tableName, built);
    for (int64_t row = 0; row < m_rowCount; ++row)
        if (int result = BuildRowSaveSql(row, tableName, insertKeys, built)) return result;
    statements.insert(statements.end(), built.begin(), built.end());
    return 0;
}

void CDataTable::BuildDeleteSql(std::string_view tableName, std::vector<std::string>& statements) const
{
    if (m_keys.empty()) return;
    // Only rows that every key column can name are deleted: a partial key would hit other rows.
    int64_t count = -1;
    for (int64_t k = 0; k < GetKeyColumnCount(); ++k)
    {
        int64_t removed = RemovedCount(GetDeletedKeysAt(k));
        // The shortest list decides, with -1 standing for no list seen yet: key lists of 3 and 2
        // removed values take count from -1 to 3 to 2, giving two statements.
        count = count < 0 ? removed : std::min(count, removed);
    }
    CConstructSql sql;
    for (int64_t i = 0; i < count; ++i)
    {
        // The builder is reused, so the previous row's conditions must be dropped first.
        sql.Reset();
        sql.SetTable(std::string(tableName), CConstructSql::StatementDelete);
        // Entry i of every key's list together describes one removed row, so these lists must stay
        // in step.
        for (int64_t k = 0; k < GetKeyColumnCount(); ++k) AddRemovedCondition(sql, m_keys[k], GetDeletedKeysAt(k), i);
        statements.push_back(sql.GetSql());
    }
}

// Adds at most one statement, chosen by the row's state, and returns SQLITE_ERROR when a modified
// row cannot be identified by its keys.
int CDataTable::BuildRowSaveSql(int64_t row, std::string_view tableName, bool insertKeys,
                                std::vector<std::string>& statements) const
{
    CConstructSql sql;
    sql.ReplaceTable(std::string(tableName));
    switch (GetRowState(row))
    {
    case CDataColumn::StateModified:
        // Without a key nothing names the stored row: an UPDATE would change every row.
        if (m_keys.empty()) return SQLITE_ERROR;
        sql.SetStatementType(CConstructSql::StatementUpdate);
        for (const std::string& key : m_keys)
        {
            int64_t position = FindColumnIndex(key);
            // A key that is no column of this table has no original value to put in the condition.
            if (position < 0) return SQLITE_ERROR;
            // The stored row still carries the key it had before any change.
            sql.AddWhereString(key, GetColumnAt(position).GetOriginalString(row), "=", "AND",
                               IsStringColumnAt(position));
        }
        // Only changed cells are set, key cells included: an id changed from 5 to 7 sets 7 where
        // the id is still 5.
        for (int64_t position = 0; position < GetColumnCount(); ++position)
            if (GetCellState(row, position) != CDataColumn::StateUnchanged)
                sql.AddSetString(GetColumnName(position), GetStringAt(row, position), IsStringColumnAt(position));
        break;
    case CDataColumn::StateAdded:
        sql.SetStatementType(CConstructSql::StatementInsert);
        for (int64_t position = 0; position < GetColumnCount(); ++position)
        {
            if (GetCellState(row, position) == CDataColumn::StateUnchanged) continue;
            const std::string name = GetColumnName(position);
            // Unless the caller asks for keys, the INSERT does not name them and the database
            // fills them in by its own rules.
            if (!insertKeys && IsKeyColumnName(name)) continue;
            const std::string text = GetStringAt(row, position);
            // An empty text is left out as well, so the database applies the column's default
            // rather than storing an empty string.
            if (!text.empty()) sql.AddValueString(name, text, IsStringColumnAt(position));
        }
        break;
    default:
        // Rows in other states succeed without adding a statement.
        return 0;
    }
    statements.push_back(sql.GetSql());
    return 0;
}

/*
 * Collects the parts of one SQL statement in lists and joins them into text on demand. Select
 * columns and condition columns are quoted as they are added, while value, set and group-by names
 * stay raw until BuildSql quotes them. GetSql returns the text given to SetSql while that is in
 * force; otherwise it composes afresh on each call, so parts may be added between calls. SetTable
 * and SetStatementType drop the ready text and choose the statement kind. Reset empties the other
 * parts but keeps the tables, their aliases, the type and the distinct flag.
 */
#include "ConstructSql.h"

#include "Hex.h"
#include "NumberText.h"

#include <stdexcept>

namespace {

// Statements are assembled in one buffer sized for the usual statement.
constexpr size_t InitialStatementRoom = 1024;

std::string QuotePart(std::string_view part)
{
    // SQLite has no escape inside [...], so a name holding ']' gets standard double quotes.
    if (part.find(']') == std::string_view::npos) return "[" + std::string(part) + "]";
    // A double quote inside the name is doubled: a]"b becomes "a]""b".
    std::string quoted = "\"";
    for (char c : part)
    {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void AppendJoined(std::string& out, const std::vector<std::string>& items, std::string_view separator)
{
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0) out += separator;
        out += items[i];
    }
}

}  // namespace

std::string SqlEscapeQuotes(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text)
    {
        if (c == '\'') escaped += '\'';
        escaped += c;
    }
    return escaped;
}

std::string SqlQuoteString(std::string_view text) { return "'" + SqlEscapeQuotes(text) + "'"; }

std::string SqlQuoteIdentifier(std::string_view name) { return QuotePart(name); }

std::string SqlBlobLiteral(std::string_view bytes) { return "X'" + HexEncode(bytes) + "'"; }

std::string CConstructSql::QuoteName(std::string_view name)
{
    // An expression such as count(*) must not be bracketed, or it would be read as a column name.
    // Any text with '(' or '*' therefore passes through without quoting.
    if (name.find_first_of("(*") != std::string_view::npos) return std::string(name);
    // Splits at the first dot only: a.b.c gives [a].[b.c].
    size_t dot = name.find('.');
    if (dot == std::string_view::npos) return QuotePart(name);
    return QuotePart(name.substr(0, dot)) + "." + QuotePart(name.substr(dot + 1));
}

const std::string& CConstructSql::GetSql() const
{
    if (m_ready) return m_readySql;
    // The text is kept in a member so that the returned reference outlives this call. The next
    // composing call overwrites it, so a caller that needs the old text after changing parts has
    // to copy it.
    m_composedSql = ComposeSql();
    return m_composedSql;
}

void CConstructSql::SetSql(std::string text)
{
    m_readySql = std::move(text);
    m_ready = true;
}

void CConstructSql::Reset()
{
    ClearColumns();
    ClearSetValues();
    ClearOrderBy();
    ClearValues();
    ClearWhere();
    ClearJoins();
    ClearGroupBy();
    m_ready = false;
    m_limit.clear();
    m_conflictAction.clear();
}

void CConstructSql::SetTable(std::string name, int type)
{
    m_tables.assign(1, std::move(name));
    m_aliases.clear();
    SetStatementType(type);
}

void CConstructSql::SetStatementType(int type)
{
    m_type = type;
    m_ready = false;
}

void CConstructSql::ClearColumns()
{
    m_columns.clear();
    m_columnAliases.clear();
}

void CConstructSql::ClearSetValues()
{
    m_setNames.clear();
    m_setValues.clear();
}

void CConstructSql::ClearValues()
{
    m_valueNames.clear();
    m_values.clear();
}

// Conditions and marks are cleared together, because the marks are positions in the condition list
// and would otherwise apply to the conditions added next.
void CConstructSql::ClearWhere()
{
    m_conditions.clear();
    m_conjunctions.clear();
    m_openMarks.clear();
    m_closeMarks.clear();
}

void CConstructSql::ClearOrderBy() { m_orderBy.clear(); }
void CConstructSql::ClearJoins() { m_joins.clear(); }
void CConstructSql::ClearGroupBy() { m_groupBy.clear(); }

void CConstructSql::AddTable(std::string name) { m_tables.push_back(std::move(name)); }

void CConstructSql::AddTableAs(std::string name, std::string alias)
{
    // Aliases pair with tables by position. After AddTable(A) and AddTableAs(B, b) there is one
    // alias for two tables, and BuildSql throws for a SELECT.
    m_tables.push_back(std::move(name));
    m_aliases.push_back(std::move(alias));
}

void CConstructSql::ReplaceTable(std::string name)
{
    m_tables.assign(1, std::move(name));
    m_aliases.clear();
}

void CConstructSql::ReplaceTableAs(std::string name, std::string alias)
{
    m_tables.assign(1, std::move(name));
    m_aliases.assign(1, std::move(alias));
}

const std::string& CConstructSql::GetTable(int64_t index) const
{
    if (index < 0 || index >= GetTableCount()) throw std::invalid_argument("table index out of range");
    return m_tables[static_cast<size_t>(index)];
}

int64_t CConstructSql::AddColumn(std::string_view name) { return AddColumnAs(name, std::string()); }

int64_t CConstructSql::AddColumnAs(std::string_view name, std::string alias)
{
    m_columns.push_back(QuoteName(name));
    m_columnAliases.push_back(std::move(alias));
    return static_cast<int64_t>(m_columns.size());
}

// Each condition carries the conjunction that links it to the next one, so the last conjunction is
// not written until another condition follows.
int64_t CConstructSql::AddCondition(std::string condition, std::string conjunction)
{
    m_conditions.push_back(std::move(condition));
    m_conjunctions.push_back(std::move(conjunction));
    return static_cast<int64_t>(m_conditions.size()) - 1;
}

int64_t CConstructSql::AddWhereString(std::string_view column, std::string_view value, std::string_view op,
                                      std::string conjunction, bool quote)
{
    std::string condition = QuoteName(column);
    condition += op;
    // Without quoting, the value goes in as SQL text, so the caller must have made it valid SQL.
    condition += quote ? SqlQuoteString(value) : std::string(value);
    return AddCondition(std::move(condition), std::move(conjunction));
}

int64_t CConstructSql::AddWhereInt64(std::string_view column, int64_t value, std::string_view op,
                                     std::string conjunction)
{
    return AddCondition(QuoteName(column) + std::string(op) + std::to_string(value), std::move(conjunction));
}

int64_t CConstructSql::AddWhereInt(std::string_view column, int value, std::string_view op, std::string conjunction)
{
    return AddCondition(QuoteName(column) + std::string(op) + std::to_string(value), std::move(conjunction));
}

int64_t CConstructSql::AddWhereDouble(std::string_view column, double value, std::string_view op,
                                      std::string conjunction)
{
    return AddCondition(QuoteName(column) + std::string(op) + FormatFixed(value), std::move(conjunction));
}

int64_t CConstructSql::AddWhereClause(std::string condition, std::string conjunction)
{
    return AddCondition(std::move(condition), std::move(conjunction));
}

std::string CConstructSql::SetConjunction(int64_t index, std::string conjunction)
{
    const int64_t count = static_cast<int64_t>(m_conjunctions.size());
    if (index == -1) index = count - 1;
    if (index < 0 || index >= count) return std::string();
    // After the swap the by-value parameter holds the old conjunction, which is what the caller
    // gets back.
    std::swap(m_conjunctions[static_cast<size_t>(index)], conjunction);
    return conjunction;
}

// A mark is the number of conditions added so far: opening before the first gives 0, closing after
// the second gives 2. AppendWhere writes an opening mark before the condition at that index, and a
// closing mark after the condition just before it.
void CConstructSql::OpenParenthesis() { m_openMarks.push_back(static_cast<uint16_t>(m_conditions.size())); }
void CConstructSql::CloseParenthesis() { m_closeMarks.push_back(static_cast<uint16_t>(m_conditions.size())); }

// An empty name lets only the value list grow, so when no value is named the INSERT has no column
// list. The result counts names and does not move for a nameless value.
int64_t CConstructSql::AddValue(std::string_view name, std::string value)
{
    if (!name.empty()) m_valueNames.emplace_back(name);
    m_values.push_back(std::move(value));
    return static_cast<int64_t>(m_valueNames.size());
}

int64_t CConstructSql::AddValueString(std::string_view name, std::string_view value, bool quote)
{
    return AddValue(name, quote ? SqlQuoteString(value) : std::string(value));
}

int64_t CConstructSql::AddValueInt64(std::string_view name, int64_t value) { return AddValue(name, std::to_string(value)); }
int64_t CConstructSql::AddValueInt(std::string_view name, int value) { return AddValue(name, std::to_string(value)); }
int64_t CConstructSql::AddValueDouble(std::string_view name, double value) { return AddValue(name, FormatFixed(value)); }

int64_t CConstructSql::AddValueBlob(std::string_view name, std::string_view bytes)
{
    AddValue(name, SqlBlobLiteral(bytes));
    // Taken from the value list, which also grows for nameless values, unlike the name count that
    // AddValue returns.
    return static_cast<int64_t>(m_values.size()) - 1;
}

int64_t CConstructSql::AddSet(std::string_view name, std::string value)
{
    m_setNames.emplace_back(name);
    m_setValues.push_back(std::move(value));
    return static_cast<int64_t>(m_setNames.size());
}

int64_t CConstructSql::AddSetString(std::string_view name, std::string_view value, bool quote)
{
    return AddSet(name, quote ? SqlQuoteString(value) : std::string(value));
}

int64_t CConstructSql::AddSetInt64(std::string_view name, int64_t value) { return AddSet(name, std::to_string(value)); }
int64_t CConstructSql::AddSetInt(std::string_view name, int value) { return AddSet(name, std::to_string(value)); }
int64_t CConstructSql::AddSetDouble(std::string_view name, double value) { return AddSet(name, FormatFixed(value)); }
int64_t CConstructSql::AddSetBlob(std::string_view name, std::string_view bytes) { return AddSet(name, SqlBlobLiteral(bytes)); }

int64_t CConstructSql::AddOrderBy(std::string_view column, std::string_view direction)
{
    m_orderBy.push_back(QuoteName(column) + " " + std::string(direction));
    return static_cast<int64_t>(m_orderBy.size());
}

int64_t CConstructSql::AddGroupBy(std::string column)
{
    m_groupBy.push_back(std::move(column));
    return static_cast<int64_t>(m_groupBy.size());
}

// Each join is stored as finished text with a leading space, such as " left join T as t on ...",
// so BuildSql can append the joins in order without a separator.
int64_t CConstructSql::AddJoinOn(std::string_view table, std::string_view condition, std::string_view alias,
                                 std::string_view joinType)
{
    std::string join = " " + std::string(joinType) + " " + std::string(table);
    if (!alias.empty()) join += " as " + std::string(alias);
    join += " on " + std::string(condition);
    m_joins.push_back(std::move(join));
    return static_cast<int64_t>(m_joins.size());
}

int64_t CConstructSql::AddJoin(std::string_view table, std::string_view column, std::string_view secondTable,
                               std::string_view secondColumn, std::string_view alias, std::string_view joinType)
{
    // Names are written without quoting: table T, column Id, second table S and second column TId
    // give T.Id = S.TId.
    std::string condition = std::string(table) + "." + std::string(column) + " = " + std::string(secondTable) +
                            "." + std::string(secondColumn);
    return AddJoinOn(table, condition, alias, joinType);
}

void CConstructSql::SetLimit(int count)
{
    // A count below 1 removes the limit rather than asking for zero rows.
    m_limit = count >= 1 ? " Limit " + std::to_string(count) + " " : std::string();
}

void CConstructSql::SetLimit(int count, int offset)
{
    // The clause is removed only when neither number is positive. Otherwise both are written as
    // given: -1 with offset 20 gives Limit -1 offset 20, which SQLite reads as no upper bound.
    m_limit = count > 0 || offset > 0
                  ? " Limit " + std::to_string(count) + " offset " + std::to_string(offset) + " "
                  : std::string();
}

// Walks the conditions once with a cursor into each mark list. This works because the marks are in
// ascending order: the condition list only grows until ClearWhere empties all of them. Conditions
// a, b, c with conjunctions AND, OR, an opening mark 1 and a closing mark 3 give a AND (b OR c),
// apart from spacing.
void CConstructSql::AppendWhere(std::string& sql) const
{
    if (m_conditions.empty()) return;
    sql += " WHERE ";
    size_t open = 0;
    size_t close = 0;
    for (size_t m = 0; m < m_conditions.size(); ++m)
    {
        if (m > 0) sql += " " + m_conjunctions[m - 1] + " ";
        while (open < m_openMarks.size() && m_openMarks[open] == m)
        {
            sql += " (";
            ++open;
        }
        sql += m_conditions[m];
        // m + 1 is the condition count that CloseParenthesis stored; the loop lets several
        // parentheses close after the same condition.
        while (close < m_closeMarks.size() && m_closeMarks[close] == m + 1)
        {
            sql += ") ";
            ++close;
        }
    }
}

std::string CConstructSql::BuildSql() const
{
    std::string sql;
    sql.reserve(InitialStatementRoom);
    switch (m_type)
    {
    case StatementSelect:
        sql += m_distinct ? "SELECT distinct " : "SELECT ";
        if (m_columns.empty()) sql += " * ";
        for (size_t i = 0; i < m_columns.size(); ++i)
        {
            if (i > 0) sql += ",";
            sql += m_columns[i];
            if (!m_columnAliases[i].empty()) sql += " as " + m_columnAliases[i];
        }
        sql += " FROM ";
        // With no aliases at all the tables are written bare. Otherwise each table needs one,
        // since the loop below indexes both lists with the same i.
        if (!m_aliases.empty() && m_aliases.size() < m_tables.size())
            throw std::invalid_argument("fewer table aliases than tables");
        for (size_t i = 0; i < m_tables.size(); ++i)
        {
            if (i > 0) sql += ",";
            sql += m_tables[i];
            if (!m_aliases.empty()) sql += " as " + m_aliases[i];
        }
        for (const auto& join : m_joins) sql += join;
        AppendWhere(sql);
        if (!m_groupBy.empty())
        {
            sql += " GROUP BY ";
            for (size_t i = 0; i < m_groupBy.size(); ++i)
            {
                if (i > 0) sql += ",";
                sql += QuoteName(m_groupBy[i]);
            }
        }
        if (!m_orderBy.empty())
        {
            sql += " ORDER BY ";
            AppendJoined(sql, m_orderBy, ",");
        }
        sql += m_limit;
        break;
    case StatementInsert:
    case StatementReplace:
        if (m_type == StatementReplace)
            sql += "REPLACE INTO ";
        else if (m_conflictAction.empty())
            sql += "INSERT INTO ";
        else
            sql += "INSERT OR " + m_conflictAction + " INTO ";
        if (!m_tables.empty()) sql += m_tables.front();
        // Without names the column list is left out, and SQL assigns the values in the table's own
        // column order.
        if (!m_valueNames.empty())
        {
            sql += " (";
            for (size_t i = 0; i < m_valueNames.size(); ++i)
            {
                if (i > 0) sql += ",";
                sql += QuoteName(m_valueNames[i]);
            }
            sql += ")";
        }
        sql += " VALUES (";
        AppendJoined(sql, m_values, ",");
        sql += ")";
        break;
    case StatementUpdate:
        sql += m_conflictAction.empty() ? "UPDATE " : "UPDATE OR " + m_conflictAction + " ";
        if (!m_tables.empty()) sql += m_tables.front() + " ";
        sql += "SET ";
        for (size_t i = 0; i < m_setNames.size(); ++i)
        {
            if (i > 0) sql += ", ";
            sql += QuoteName(m_setNames[i]) + "=" + m_setValues[i];
        }
        // With no conditions this adds nothing, and the UPDATE covers every row; the DELETE below
        // behaves the same way.
        AppendWhere(sql);
        break;
    case StatementDelete:
        if (m_tables.empty()) throw std::invalid_argument("DELETE without a table");
        sql += "DELETE FROM " + m_tables.front();
        AppendWhere(sql);
        break;
    // StatementNone, StatementCreate and unknown types give an empty text.
    default:
        break;
    }
    return sql;
}

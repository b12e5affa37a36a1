#pragma once
// Builds the text of one SELECT, INSERT, UPDATE, DELETE or REPLACE statement from parts added one
// by one. It only produces text; the query classes derived from it run what GetSql returns.
//
// Column names are bracketed (QuoteName); text values are single-quoted with every quote doubled
// when the caller asks for quoting. Table names, operators, conjunctions, join conditions and
// clauses are the caller's own SQL and are written as given.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CConstructSql
{
public:
    enum StatementType : int
    {
        StatementNone = 0,
        StatementSelect = 1,
        StatementInsert = 2,
        StatementUpdate = 3,
        StatementDelete = 4,
        StatementCreate = 5,
        StatementReplace = 7,
    };

    CConstructSql() = default;
    virtual ~CConstructSql() = default;
    CConstructSql(const CConstructSql&) = default;
    CConstructSql& operator=(const CConstructSql&) = default;

    // The ready text while one is set, else the statement built from the parts. Not a copy: a text
    // of megabytes is read many times on its way to the database.
    const std::string& GetSql() const;
    virtual void SetSql(std::string text);
    virtual void Reset();
    virtual void SetTable(std::string name, int type);
    virtual void SetStatementType(int type);
    int GetStatementType() const { return m_type; }

    void ClearColumns();
    void ClearSetValues();
    void ClearValues();
    void ClearWhere();
    void ClearOrderBy();
    void ClearJoins();
    void ClearGroupBy();

    void AddTable(std::string name);
    void AddTableAs(std::string name, std::string alias);
    void ReplaceTable(std::string name);
    void ReplaceTableAs(std::string name, std::string alias);
    // Throws std::invalid_argument for an index outside the tables.
    const std::string& GetTable(int64_t index) const;
    int64_t GetTableCount() const { return static_cast<int64_t>(m_tables.size()); }

    int64_t AddColumn(std::string_view name);
    int64_t AddColumnAs(std::string_view name, std::string alias);
    void SetDistinct(bool distinct) { m_distinct = distinct; }

    // Each returns the index of the new condition.
    int64_t AddWhereString(std::string_view column, std::string_view value, std::string_view op,
                           std::string conjunction, bool quote);
    int64_t AddWhereInt64(std::string_view column, int64_t value, std::string_view op, std::string conjunction);
    int64_t AddWhereInt(std::string_view column, int value, std::string_view op, std::string conjunction);
    int64_t AddWhereDouble(std::string_view column, double value, std::string_view op, std::string conjunction);
    int64_t AddWhereClause(std::string condition, std::string conjunction);
    // Index -1 is the last condition; returns the previous conjunction ("" for a bad index).
    std::string SetConjunction(int64_t index, std::string conjunction);
    void OpenParenthesis();
    void CloseParenthesis();

    // An empty name adds the value alone. Each returns the number of value column names.
    int64_t AddValueString(std::string_view name, std::string_view value, bool quote);
    int64_t AddValueInt64(std::string_view name, int64_t value);
    int64_t AddValueInt(std::string_view name, int value);
    int64_t AddValueDouble(std::string_view name, double value);
    // Returns the index of the new value.
    int64_t AddValueBlob(std::string_view name, std::string_view bytes);

    // Each returns the number of set pairs.
    int64_t AddSetString(std::string_view name, std::string_view value, bool quote);
    int64_t AddSetInt64(std::string_view name, int64_t value);
    int64_t AddSetInt(std::string_view name, int value);
    int64_t AddSetDouble(std::string_view name, double value);
    int64_t AddSetBlob(std::string_view name, std::string_view bytes);

    int64_t AddOrderBy(std::string_view column, std::string_view direction);
    int64_t AddGroupBy(std::string column);
    // An empty alias means none.
    int64_t AddJoinOn(std::string_view table, std::string_view condition, std::string_view alias,
                      std::string_view joinType);
    int64_t AddJoin(std::string_view table, std::string_view column, std::string_view secondTable,
                    std::string_view secondColumn, std::string_view alias, std::string_view joinType);
    void SetLimit(int count);
    void SetLimit(int count, int offset);
    void SetConflictAction(std::string word) { m_conflictAction = std::move(word); }

    // count(*) and * unchanged; Name -> [Name]; Tree.TerminalId -> [Tree].[TerminalId]. A part
    // holding ']' cannot be bracketed safely and is double-quoted instead.
    static std::string QuoteName(std::string_view name);

protected:
    std::string BuildSql() const;
    // The statement made from the parts when no ready text is set.
    virtual std::string ComposeSql() const { return BuildSql(); }

private:
    void AppendWhere(std::string& sql) const;
    int64_t AddCondition(std::string condition, std::string conjunction);
    int64_t AddValue(std::string_view name, std::string value);
    int64_t AddSet(std::string_view name, std::string value);

    bool m_ready = false;
    std::string m_readySql;
    // The last text composed from the parts, which GetSql hands out.
    mutable std::string m_composedSql;
    int m_type = StatementNone;
    std::vector<std::string> m_tables;
    std::vector<std::string> m_aliases;
    std::vector<std::string> m_conditions;
    std::vector<std::string> m_conjunctions;
    std::vector<uint16_t> m_openMarks;
    std::vector<uint16_t> m_closeMarks;
    std::vector<std::string> m_valueNames;
    std::vector<std::string> m_values;
    std::vector<std::string> m_setNames;
    std::vector<std::string> m_setValues;
    std::vector<std::string> m_columns;
    std::vector<std::string> m_columnAliases;
    std::vector<std::string> m_orderBy;
    std::vector<std::string> m_groupBy;
    std::vector<std::string> m_joins;
    std::string m_limit;
    std::string m_conflictAction;
    bool m_distinct = false;
};

// The text with every single quote doubled; nothing else is escaped.
std::string SqlEscapeQuotes(std::string_view text);
// A text as an SQL string literal: single quotes around it, inner quotes doubled.
std::string SqlQuoteString(std::string_view text);
// A whole text as one SQL name, dots included (no schema prefix): bracketed, or double-quoted when
// it holds ']'.
std::string SqlQuoteIdentifier(std::string_view name);
// Bytes as an SQL blob literal: X'..' with two lower-case hex digits a byte.
std::string SqlBlobLiteral(std::string_view bytes);

/*
 * Builds DELETE and UPDATE statements and takes ids out of ";" lists kept in columns. CListEdits
 * reads the rows concerned but only appends its updates to the caller's batch. Since it remembers
 * what it has already rewritten, one object should serve all removals of a batch and not be kept
 * for the next.
 */
#include "TreeStatements.h"

#include "Server.h"
#include "StringArrayEx.h"
#include "TreeTables.h"

namespace {

void AddWhere(CConstructSql& sql, std::initializer_list<SqlPair> where)
{
    // Counted up before the comparison, so the last pair gets no "AND": of two pairs the first
    // sees 1 < 2 and the second 2 < 2.
    size_t index = 0;
    for (const SqlPair& pair : where)
        sql.AddWhereString(pair.column, pair.value, " = ", ++index < where.size() ? "AND" : "", false);
}

}  // namespace

std::string DeleteSql(const std::string& table, std::initializer_list<SqlPair> where)
{
    CConstructSql sql;
    sql.SetTable(table, CConstructSql::StatementDelete);
    AddWhere(sql, where);
    return sql.GetSql();
}

std::string UpdateSql(const std::string& table, std::initializer_list<SqlPair> set, std::initializer_list<SqlPair> where)
{
    CConstructSql sql;
    sql.SetTable(table, CConstructSql::StatementUpdate);
    for (const SqlPair& pair : set) sql.AddSetString(pair.column, pair.value, false);
    // An empty `where` adds no condition and the update covers the whole table, which
    // RemoveMessageTerminal relies on.
    AddWhere(sql, where);
    return sql.GetSql();
}

std::string RemoveListItem(const std::string& list, const std::string& item)
{
    CStringArrayEx items(list, ';');
    // Compares whole items, so taking "1" out of "1;12;3" leaves "12;3".
    std::erase(items, item);
    return items.Join();
}

void CListEdits::RemoveId(CServer& server, const std::string& table, const std::string& listColumn,
                          const std::string& extraCondition, int64_t id, const std::string& emptyList,
                          std::vector<std::string>& batch)
{
    // The extra condition is put directly before listcontains, so one that is not empty must end
    // with its own "AND ".
    const CDataTable rows = QueryRows(server, "SELECT id, " + listColumn + " FROM " + table + " WHERE " + extraCondition +
                                                  "listcontains(" + std::to_string(id) + "," + listColumn + ",';')");
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) {
        const int64_t rowId = rows.GetInt64(row, "id");
        const auto key = std::make_pair(table, rowId);
        const auto edited = m_lists.find(key);
        // With "4;7" stored, removing 4 writes "7"; removing 7 next still reads "4;7" from the
        // server but starts from "7" and so ends empty.
        std::string list = RemoveListItem(edited != m_lists.end() ? edited->second : rows.GetString(row, listColumn), std::to_string(id));
        if (list.empty()) list = emptyList;
        m_lists[key] = list;
        batch.push_back(UpdateSql(table, {{listColumn, list}}, {{"id", rowId}}));
    }
}

void CListEdits::RemoveMessageTerminal(CServer& server, int64_t id, std::vector<std::string>& batch)
{
    // Read once and then kept up to date here; if the row or column is missing nothing is
    // remembered and the next call asks again.
    if (!m_messageTerminals) {
        const CDataTable rows = QueryRows(server, "SELECT MessageTerminals FROM BrevaneConfig");
        if (rows.GetRowCount() == 0 || !rows.FindColumn("MessageTerminals")) return;
        m_messageTerminals = rows.GetString(0, "MessageTerminals");
    }
    const std::string list = RemoveListItem(*m_messageTerminals, std::to_string(id));
    if (list == *m_messageTerminals) return;
    m_messageTerminals = list;
    batch.push_back(UpdateSql("BrevaneConfig", {{"MessageTerminals", list}}, {}));
}

/*
 * Reads tables from a server and turns the texts in them into ids, SQL conditions and lookups.
 * QueryRows and RunProps answer a failed call with an empty table, so a caller cannot tell failure
 * from no rows. CAttributeRows indexes a table once by object id, after which Find scans only that
 * object's rows.
 */
#include "TreeTables.h"

#include "ComSqlQuery.h"
#include "ConstructSql.h"
#include "IdList.h"
#include "Server.h"

#include <algorithm>
#include <charconv>

CDataTable& CTreeTables::Make(std::string_view name)
{
    // A deque does not move its elements when it grows at the end, so the pointers given to Add
    // and the references returned earlier stay valid; a vector would break them.
    CDataTable& table = m_owned.emplace_back();
    Add(name, &table);
    return table;
}

CDataTable QueryRows(CServer& server, const std::string& sql)
{
    CComSqlQuery query;
    query.SetSql(sql);
    CDataTable rows;
    if (!server.Query(query, rows)) rows.Clear();
    return rows;
}

CDataTable RunProps(CServer& server, const std::string& procedure, const std::vector<int64_t>& ids,
                    const std::vector<std::string>& properties, size_t minRows)
{
    CDataTable input;
    input.AddColumn("id", 3);
    input.AddColumn("Property", 1);
    // The two lists lie side by side and are not paired up: ids 5 and 6 with one property P and
    // minRows 3 give the rows (5, P), (6, unset) and (unset, unset).
    const size_t count = std::max({ids.size(), properties.size(), minRows});
    input.AddRows(int64_t(count));
    for (size_t i = 0; i < count; ++i) {
        if (i < ids.size()) input.SetInt64(int64_t(i), "id", ids[i]);
        if (i < properties.size()) input.SetString(int64_t(i), "Property", properties[i]);
    }
    CDataTable output;
    if (!server.Execute(procedure, &input, &output)) output.Clear();
    return output;
}

std::optional<int64_t> ReadId(std::string_view text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The end check refuses "12a", which from_chars alone would read as 12; a number too large for
    // int64_t fails through `ec`.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::vector<int64_t> ParseIds(std::string_view text)
{
    const CTableIdArray ids = ParseIdList(text);
    std::vector<int64_t> out;
    for (int64_t i = 0; i < ids.GetCount(); ++i) out.push_back(ids[i]);
    return out;
}

std::string SqlId(int64_t id) { return std::to_string(id); }

std::string IdListCondition(const std::string& column, const std::vector<int64_t>& ids)
{
    // A condition that is never true, so an empty set selects nothing and the statement stays well
    // formed.
    if (ids.empty()) return "0";
    // Ids 1 to 10 and 50 make eleven and become 1 to 50, which also matches 11 to 49; rows chosen
    // this way must be checked against the set.
    if (ids.size() > 10) {
        const auto [least, largest] = std::minmax_element(ids.begin(), ids.end());
        return "(" + column + " <= " + SqlId(*largest) + " AND " + column + " >= " + SqlId(*least) + ")";
    }
    std::string condition;
    for (const int64_t id : ids) condition += (condition.empty() ? "(" : " OR ") + column + " = " + SqlId(id);
    return condition + ")";
}

std::string ParseScreenInfo(std::string_view text)
{
    std::string screens;
    bool first = true;
    while (true) {
        const size_t cut = text.find(',');
        const std::string_view piece = text.substr(0, cut);
        // Goes by a flag and not by `screens` being empty, because the first piece may be empty:
        // ",b" gives ";b". Thus "a;x,b;y" gives "a;b", each piece keeping its position.
        if (!first) screens += ';';
        screens += piece.substr(0, piece.find(';'));
        first = false;
        // Must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and the
        // loop would not end.
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return screens;
}

// Keeps only a pointer, so the caller's table must outlive this object and keep its rows
// unchanged.
CAttributeRows::CAttributeRows(const CDataTable& rows, const char* idColumn) : m_table(&rows) { Index(idColumn); }

// m_owned is declared before m_table and so is filled before its address is taken; swapping the
// two members would break this.
CAttributeRows::CAttributeRows(CDataTable&& rows, const char* idColumn) : m_owned(std::move(rows)), m_table(&*m_owned)
{
    Index(idColumn);
}

void CAttributeRows::Index(const char* idColumn)
{
    const CDataTable& rows = *m_table;
    m_name = rows.FindColumnIndex(rows.FindColumn("Attribute") ? "Attribute" : "Property");
    const int64_t id = rows.FindColumnIndex(idColumn);
    // Without the id or name column the index stays empty, so Has gives false and Find gives none.
    if (id < 0 || m_name < 0) return;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row) m_rows[rows.GetInt64At(row, id)].push_back(row);
}

std::optional<std::string> CAttributeRows::Find(int64_t id, std::string_view attribute, const char* valueColumn) const
{
    const auto found = m_rows.find(id);
    const int64_t value = m_table->FindColumnIndex(valueColumn);
    // An id found in m_rows also means m_name is valid, since Index fills the map only then. Of
    // several rows with the same attribute the first in table order wins.
    if (found == m_rows.end() || value < 0) return std::nullopt;
    for (const int64_t row : found->second)
        if (m_table->GetStringAt(row, m_name) == attribute) return m_table->GetStringAt(row, value);
    return std::nullopt;
}

bool HasLock(const CDataTable& locks, int64_t id)
{
    const int64_t position = locks.FindColumnIndex("object");
    if (position < 0) return false;
    // The lock's object is compared as text, so it must be written exactly as SqlId writes it:
    // "07" does not match 7.
    const std::string text = SqlId(id);
    for (int64_t row = 0; row < locks.GetRowCount(); ++row)
        if (locks.GetStringAt(row, position) == text) return true;
    return false;
}

/*
 * Runs SQL text with its values bound separately, optionally through the connection's cache of
 * kept reads. RunBound is the common entry: it either executes a CBrevaneQuery directly or lets
 * ReadKept answer under a key made of text and values. SelectText and UpdateColumns build on it,
 * and AnyIdCondition prepares a condition with matching values for such statements.
 */
#include "BoundStatement.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "Int64Array.h"

namespace {

// The text and every value, each with its kind and length, so no two reads share a key.
std::string CacheKey(const std::string& sql, const std::vector<BoundValue>& values)
{
    std::string key = sql;
    for (const BoundValue& value : values)
    {
        // The values 5 and "ab" add a line "i5" and a line "s2:ab". The kind letter keeps the
        // number 5 apart from the text "5", and the length keeps a text with line breaks from
        // passing for several values.
        if (const auto* number = std::get_if<int64_t>(&value))
            key += "\ni" + std::to_string(*number);
        else
        {
            const std::string& text = std::get<std::string>(value);
            key += "\ns" + std::to_string(text.size()) + ":" + text;
        }
    }
    return key;
}

int RunUncached(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values,
                const BoundStatementOptions& options)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    // Values are added in the order of the question marks they fill.
    for (const BoundValue& value : values)
    {
        if (const auto* number = std::get_if<int64_t>(&value))
            query.AddVariable("", *number);
        else
            query.AddVariable("", std::get<std::string>(value));
    }
    query.ForwardToMaster = options.forwardToMaster;
    return query.ExecuteOn(db, options.result);
}

}  // namespace

int RunBound(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values,
             BoundStatementOptions options)
{
    // Keeping a read needs both a cachedFrom list and a table to fill; without either, as with
    // updates, the statement runs directly.
    if (options.cachedFrom.empty() || !options.result) return RunUncached(db, sql, values, options);
    return db.ReadKept(CacheKey(sql, values), options.cachedFrom, *options.result,
                       [&](CDataTable&) { return RunUncached(db, sql, values, options); });
}

std::string SelectText(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values,
                       std::vector<std::string> cachedFrom)
{
    CDataTable result;
    RunBound(db, sql, values, {.result = &result, .cachedFrom = std::move(cachedFrom)});
    // No row and an empty stored value both give "", so a caller that must tell them apart needs
    // RunBound.
    return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : "";
}

void UpdateColumns(CDBThread& db, const char* table, const ColumnValues& columns, const char* condition,
                   const std::vector<BoundValue>& conditionValues)
{
    // Without columns the statement would have an empty set list, which is not valid SQL.
    if (columns.empty()) return;
    std::string sql = std::string("Update ") + table + " set ";
    std::vector<BoundValue> values;
    for (const auto& [name, value] : columns)
    {
        sql += std::string(values.empty() ? "" : ", ") + name + "=?";
        values.push_back(value);
    }
    sql += std::string(" where ") + condition;
    // Condition values go last because their question marks come last: columns A and B with
    // condition "Id=?" give "set A=?, B=? where Id=?". Table, column names and condition enter the
    // text as they stand; only values are bound.
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    RunBound(db, sql, values);
}

std::string AnyIdCondition(const char* column, const CInt64Array& ids, std::vector<BoundValue>& values)
{
    std::string condition;
    for (int64_t index = 0; index < ids.GetSize(); ++index)
    {
        // Ids 3 and 8 with column "Id" give "Id=? or Id=?" and append 3 and 8 to the values. There
        // are no brackets, so a caller joining this with "and" must add them; an empty list gives
        // an empty condition.
        condition += std::string(index == 0 ? "" : " or ") + column + "=?";
        values.emplace_back(ids.GetAt(index));
    }
    return condition;
}

#pragma once
// The statement texts the tree's edit commands send: a condition or a set pair is a column with
// a number or a text, and every text goes in quoted with its quotes doubled.
#include "ConstructSql.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CServer;

struct SqlPair
{
    SqlPair(std::string column_, int64_t value_) : column(std::move(column_)), value(std::to_string(value_)) {}
    SqlPair(std::string column_, const char* value_) : column(std::move(column_)), value(SqlQuoteString(value_)) {}
    SqlPair(std::string column_, const std::string& value_) : column(std::move(column_)), value(SqlQuoteString(value_)) {}
    std::string column;
    std::string value;
};

// "DELETE FROM table WHERE a = .. AND b = ..".
std::string DeleteSql(const std::string& table, std::initializer_list<SqlPair> where);
// "UPDATE table SET .. WHERE a = .. AND ..".
std::string UpdateSql(const std::string& table, std::initializer_list<SqlPair> set, std::initializer_list<SqlPair> where);

// The ";" id lists of rows rewritten within one batch: a second id taken out of the same row's
// list starts from the first one's result, not from the stored text the server still holds.
class CListEdits
{
public:
    // Every row of the table whose list column holds the id gets one update with the id taken
    // out; a list left empty becomes `emptyList`. The select reads "id" and the list column.
    void RemoveId(CServer& server, const std::string& table, const std::string& listColumn, const std::string& extraCondition,
                  int64_t id, const std::string& emptyList, std::vector<std::string>& batch);

    // `BrevaneConfig`.`MessageTerminals` without the id: an update only when the list held it.
    void RemoveMessageTerminal(CServer& server, int64_t id, std::vector<std::string>& batch);

private:
    std::map<std::pair<std::string, int64_t>, std::string> m_lists;
    std::optional<std::string> m_messageTerminals;
};

// The list without the items equal to the text; the other items and their order unchanged.
std::string RemoveListItem(const std::string& list, const std::string& item);

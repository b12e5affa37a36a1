#pragma once
// The lists inside monitor messages: items trimmed, empty items kept.
#include "StringArrayEx.h"

#include <string>
#include <string_view>
#include <vector>

class CDataTable;
class CDBThread;

CStringArrayEx SplitList(std::string_view text, char separator);
// The lines joined by line feeds, none after the last.
std::string JoinLines(const std::vector<std::string>& lines);
// The item at the index, "" past the end.
std::string ListItem(const CStringArrayEx& items, size_t index);
// The effective value (GroupValue) of the attribute in a property table, "" without its row.
std::string GroupValue(const CDataTable& properties, const char* attribute);
// The table's own column names as the database spells them.
CStringArrayEx TableColumnNames(CDBThread& db, const std::string& table);
// The table column that the name means (compared ignoring case), "" when there is none.
std::string MatchColumn(const CStringArrayEx& columns, std::string_view name);

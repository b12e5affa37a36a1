#include "MonitorTextLists.h"

#include "DBThread.h"
#include "DataTable.h"


CStringArrayEx SplitList(std::string_view text, char separator)
{
    CStringArrayEx items;
    items.SetSeparator(separator);
    items.Split(text);
    return items;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    return CStringArrayEx(lines, '\n').Join();
}

std::string ListItem(const CStringArrayEx& items, size_t index)
{
    return index < items.size() ? items[index] : std::string();
}

std::string GroupValue(const CDataTable& properties, const char* attribute)
{
    const int64_t row = properties.FindRowString("Attribute", attribute);
    return row >= 0 ? properties.GetString(row, "GroupValue") : std::string();
}

CStringArrayEx TableColumnNames(CDBThread& db, const std::string& table)
{
    CDataTable description;
    db.GetTableInfo(table, description);
    CStringArrayEx columns;
    for (int64_t row = 0; row < description.GetRowCount(); ++row) columns.Add(description.GetString(row, "name"));
    return columns;
}

std::string MatchColumn(const CStringArrayEx& columns, std::string_view name)
{
    const int index = columns.FindNoCase(name);
    return index >= 0 ? columns[static_cast<size_t>(index)] : std::string();
}

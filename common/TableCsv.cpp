// The comma-separated text forms of CDataTable.
#include "DataTable.h"
#include "StringBuilder.h"

#include <algorithm>
#include <fstream>

namespace {

constexpr size_t InitialTextRoom = 1024;
constexpr char CsvSeparator = ',';

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Reads the items of one comma-separated line. An item that begins with a double or single quote
// runs to its closing quote: inside it a doubled quote is one quote character, and a quote that
// is followed by neither the separator nor the line's end is kept as it is (older files wrote
// quotes undoubled). Other items are trimmed of white space. Nothing after a final separator.
std::vector<std::string> SplitCsvLine(std::string_view line)
{
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n)
    {
        while (i < n && IsSpace(line[i])) ++i;
        std::string item;
        if (i < n && (line[i] == '"' || line[i] == '\''))
        {
            const char quote = line[i++];
            while (i < n)
            {
                if (line[i] != quote)
                {
                    item += line[i++];
                }
                else if (i + 1 < n && line[i + 1] == quote)
                {
                    item += quote;
                    i += 2;
                }
                else
                {
                    size_t after = i + 1;
                    while (after < n && IsSpace(line[after])) ++after;
                    if (after == n || line[after] == CsvSeparator)
                    {
                        i = after;
                        break;
                    }
                    item += line[i++];
                }
            }
        }
        else
        {
            size_t end = std::min(line.find(CsvSeparator, i), n);
            item = Trim(line.substr(i, end - i));
            i = end;
        }
        items.push_back(std::move(item));
        if (i < n) ++i;  // the separator
    }
    return items;
}

// Takes the text before the next "\n" (all of it when there is none) off the front.
std::string_view TakeLine(std::string_view& text)
{
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::string HeaderLine(const CDataTable& table, std::string_view separator)
{
    std::string header;
    for (int64_t position = 0; position < table.GetColumnCount(); ++position)
    {
        if (position > 0) header += separator;
        header += table.GetColumnName(position);
    }
    return header;
}

}  // namespace

std::string CDataTable::FormatRow(int64_t row, std::string_view lineEnd, std::string_view separator) const
{
    CStringBuilder line(InitialTextRoom);
    for (int64_t position = 0; position < GetColumnCount(); ++position)
    {
        if (position > 0) line += separator;
        std::string cell = GetStringAt(row, position);
        if (lineEnd.size() == 1) std::erase(cell, lineEnd.front());
        if (!IsStringColumnAt(position))
        {
            line += cell;
            continue;
        }
        // Quotes inside are doubled so that the cell reads back whole.
        line += '"';
        for (char c : cell)
        {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    line += lineEnd;
    return line;
}

std::string CDataTable::ToText(std::string_view lineEnd, std::string_view separator) const
{
    CStringBuilder text(InitialTextRoom);
    text += HeaderLine(*this, separator);
    text += lineEnd;
    for (int64_t row = 0; row < m_rowCount; ++row) text += FormatRow(row, lineEnd, separator);
    text += '\0';
    return text;
}

std::string CDataTable::ToCsv() const { return ToText("\n", ","); }

void CDataTable::SaveCsvFile(const std::string& path) const
{
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file) return;
    file << HeaderLine(*this, ",") << '\n';
    for (int64_t row = 0; row < m_rowCount; ++row) file << FormatRow(row, "\n", ",");
}

int CDataTable::FromCsv(std::string_view text)
{
    // Without any line end there is no header: the whole text is one data line.
    std::string_view header = text.find('\n') == std::string_view::npos ? std::string_view() : TakeLine(text);
    for (const auto& name : SplitCsvLine(header)) AddColumn(name, CDataColumn::TypeString);
    do
    {
        std::string_view line = TakeLine(text);
        SetRowFromCsv(line, AddRows(1));
    } while (!text.empty());
    return 0;
}

int CDataTable::SetRowFromCsv(std::string_view line, int64_t row)
{
    auto items = SplitCsvLine(line);
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(items.size()), GetColumnCount());
    for (int64_t position = 0; position < count; ++position) SetStringAt(row, position, items[position]);
    return 0;
}

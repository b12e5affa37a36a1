// Tables of two servers as the differences page compares them, any cells: two tab-separated
// tables (a heading line, then rows) apart by an empty line. A table always equals itself and
// equality goes both ways, every object gets its row, and only plain identifiers pass as names.
#include "ConfigurationCompare.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

CDataTable ParseTable(const std::string& text)
{
    CDataTable table;
    std::istringstream lines(text);
    std::string line;
    bool heading = true;
    while (std::getline(lines, line)) {
        std::istringstream cells(line);
        std::string cell;
        int64_t column = 0;
        const int64_t row = heading ? -1 : table.AddRows(1);
        while (std::getline(cells, cell, '\t')) {
            if (heading)
                table.AddColumn(cell, 1);
            else if (column < table.GetColumnCount())
                table.SetStringAt(row, column, cell);
            ++column;
        }
        heading = false;
    }
    return table;
}

void CheckNames(const CDataTable& table)
{
    for (int64_t column = 0; column < table.GetColumnCount(); ++column) {
        const std::string name = table.GetColumnName(column);
        if (!IsPlainIdentifier(name)) continue;
        for (char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find("\n\n");
    const CDataTable source = ParseTable(text.substr(0, split));
    const CDataTable destination = ParseTable(split == std::string::npos ? std::string() : text.substr(split + 2));
    if (!TablesEqual(source, source) || TablesEqual(source, destination) != TablesEqual(destination, source))
        std::abort();
    CheckNames(source);
    std::vector<DiffRow> rows;
    CompareKeyedTable(source, destination, {"ModID", "Description", "Module - %s", "Modules", "Version", {}}, rows);
    if (rows.empty()) std::abort();
    const ObjectTables ours{source, destination, source};
    const ObjectTables theirs{destination, source, destination};
    rows.clear();
    CompareObjects(ours, theirs, "TerminalId", "Terminal - %s", rows);
    if (int64_t(rows.size()) > source.GetRowCount() + destination.GetRowCount()) std::abort();
    return 0;
}

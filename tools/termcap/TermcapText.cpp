#include "TermcapText.h"

#include "DB.h"

#include <sstream>
#include <vector>

namespace {

CDB_List SplitCells(const std::string& line)
{
    CDB_List cells;
    std::stringstream stream(line);
    std::string cell;
    while (std::getline(stream, cell, '\t')) cells.push_back(cell);
    if (!line.empty() && line.back() == '\t') cells.push_back("");
    return cells;
}

}  // namespace

bool ReadTermcapText(std::istream& text, CDB& db, std::string& error)
{
    std::string line, table;
    CDB_Table* current = nullptr;
    for (int number = 1; std::getline(text, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) return fail("a section is \"[Table Name]\"");
            table = line.substr(1, line.size() - 2);
            if (db.findtable(table)) return fail("table \"" + table + "\" appears twice");
            current = nullptr;
            continue;
        }
        if (table.empty()) return fail("a row before the first section");
        CDB_List cells = SplitCells(line);
        if (!current) {
            db.addtable(table, cells, CDB_List(cells.size()), true);
            current = db.findtable(table);
            continue;
        }
        if (cells.size() > size_t(current->getcolcount()))
            return fail(std::to_string(cells.size()) + " cells for " + std::to_string(current->getcolcount()) +
                        " columns");
        cells.resize(size_t(current->getcolcount()));
        current->insert(cells);
    }
    return true;
}

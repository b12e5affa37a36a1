// Parent and child texts from a server table, built into a string tree: lines of
// "parent<TAB>child". Whatever the rows, each text stands once and only where a row puts it.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "StringTree.h"

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataTable table;
    table.AddColumn("Parent", 1);
    table.AddColumn("Child", 1);
    std::set<std::pair<std::string, std::string>> rows;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        const std::string parent = line.substr(0, tab);
        const std::string child = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        const int64_t row = table.AddRows(1);
        table.SetString(row, "Parent", parent);
        table.SetString(row, "Child", child);
        rows.emplace(parent, child);
    }
    CStringTree tree;
    tree.Build(table, "Parent", "Child");

    std::set<std::string> seen{""};
    std::vector<const CStringTree::Node*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        const CStringTree::Node* node = stack.back();
        stack.pop_back();
        for (const CStringTree::Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            FUZZ_CHECK(seen.insert(child->GetValue()).second);
            FUZZ_CHECK(rows.count({node->GetValue(), child->GetValue()}) == 1);
            stack.push_back(child);
        }
    }
    return 0;
}

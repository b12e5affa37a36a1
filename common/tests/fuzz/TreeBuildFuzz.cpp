// Hierarchy rows from a server table: pairs of (id, parent id) bytes built into a tree. Whatever
// the rows, each id stands once, only where a row puts it, and the build ends.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "Tree.h"

#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataTable table(0);
    table.AddColumn("TerminalId", 3);
    table.AddColumn("ParentId", 3);
    std::set<std::pair<int64_t, int64_t>> rows;
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        const int64_t id = data[i], parent = data[i + 1];
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "TerminalId", id);
        table.SetInt64(row, "ParentId", parent);
        rows.emplace(id, parent);
    }
    CTree tree;
    tree.Build(table, "ParentId", "TerminalId");

    std::unordered_set<int64_t> seen{0};
    std::vector<const CTreeNode*> stack{tree.GetRoot()};
    while (!stack.empty())
    {
        const CTreeNode* node = stack.back();
        stack.pop_back();
        for (const CTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        {
            FUZZ_CHECK(seen.insert(child->GetId()).second);
            FUZZ_CHECK(rows.count({child->GetId(), node->GetId()}) == 1);
            stack.push_back(child);
        }
    }
    return 0;
}

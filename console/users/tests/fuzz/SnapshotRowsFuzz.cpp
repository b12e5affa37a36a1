// Snapshot rows as a vCenter server returns them, linked for the snapshot tree: whatever the
// rows, parent indexes, ids and cycles, linking ends and the tree holds each id at most once.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "SnapshotRows.h"
#include "StringTree.h"

#include <cstdint>
#include <set>
#include <string>

namespace {

void Walk(const CStringTree::Node& node, std::set<std::string>& seen, int64_t& count)
{
    for (const CStringTree::Node* child = node.GetFirstChild(); child; child = child->GetNextSibling()) {
        FUZZ_CHECK(seen.insert(child->GetValue()).second);
        ++count;
        Walk(*child, seen, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataTable rows;
    if (rows.FromBuffer(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
    const int64_t before = rows.GetRowCount();
    LinkSnapshotRows(rows);
    FUZZ_CHECK(rows.GetRowCount() <= before);
    CStringTree tree;
    tree.Build(rows, "Parent", "Id");
    std::set<std::string> seen;
    int64_t count = 0;
    Walk(*tree.GetRoot(), seen, count);
    FUZZ_CHECK(count <= rows.GetRowCount());
    return 0;
}

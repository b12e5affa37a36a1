/*
 * Pins down the edge cases of small helpers: address text, separated lists, rectangles, trees
 * built from table rows, system error texts and byte sizes. Most checks compare one call with a
 * fixed result, several of them from tables of cases. The tree tests fill a CDataTable with parent
 * and child texts, let CStringTree::Build link them below the root's text, and then compare a
 * printed dump or count the nodes.
 */
#include "DataTable.h"
#include "FRect.h"
#include "IPString.h"
#include "RectEx.h"
#include "StringListEx.h"
#include "StringTree.h"
#include "SystemErrorText.h"

#include <gtest/gtest.h>

namespace {

TEST(IPStringTest, AcceptsFourPartsWithinAByteEach)
{
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {
        {"10.0.0.1", true},
        {"192.168.255.255", true},
        {"10.0.0", false},
        {"10.0.0.256", false},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"", false},
        {"10.-1.0.1", false},
        // Leading digits count, as the C run time reads them; a part without digits is 0.
        {"10.0x.a.1", true},
        {"10.0.0.99999999999999999999999", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CIPString(c.text).IsValid(), c.valid) << c.text;
}

TEST(StringListExTest, ReadsTrimmedPiecesWithoutDuplicatesOrTildes)
{
    // The pieces are "a", " b", "", "a " and "c~d". Trimming comes before the comparison, so "a "
    // is a duplicate, the empty piece is dropped and "c~d" loses its tilde.
    CStringListEx list("a; b;;a ;c~d", ';');
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), (std::vector<std::string>{"a", "b", "cd"}));
    CStringListEx commas("x, y,x", ',');
    EXPECT_EQ(std::vector<std::string>(commas.begin(), commas.end()), (std::vector<std::string>{"x", "y"}));
}

TEST(RectExTest, JoinsOnlyAlongASharedEdge)
{
    const struct
    {
        CRectEx first, second;
        bool joined, rectangle;
        CRectEx result;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 10, 10, 20}, true, true, {0, 0, 10, 20}},
        {{10, 0, 20, 10}, {0, 0, 10, 10}, true, true, {0, 0, 20, 10}},
        // Offset: still joined to the outer edges, which are the union's as well.
        {{0, 0, 10, 10}, {5, 10, 15, 20}, true, true, {0, 0, 15, 20}},
        // Overlapping one on the other: no shared edge.
        {{0, 0, 10, 10}, {0, 5, 10, 20}, false, false, {1, 1, 2, 2}},
        // Touching at a corner only.
        {{0, 0, 10, 10}, {10, 10, 20, 20}, false, false, {1, 1, 2, 2}},
        // Given the wrong way round, normalised first.
        {{10, 10, 0, 0}, {0, 20, 10, 10}, true, true, {0, 0, 10, 20}},
    };
    for (auto c : cases) {
        // Starts with a recognisable value: the refused cases expect 1, 1, 2, 2 again, so a failed
        // join must leave its target alone.
        CRectEx joined(1, 1, 2, 2);
        EXPECT_EQ(joined.JoinAdjacent(c.first, c.second), c.joined);
        EXPECT_TRUE(joined == c.result) << joined.left << "," << joined.top << "," << joined.right << "," << joined.bottom;
        CRectEx exact;
        EXPECT_EQ(exact.JoinIfRectangle(c.first, c.second), c.rectangle);
    }
    // Also given the wrong way round: it has to count as 0..10 both ways, which holds 2..5 but not
    // a right edge of 15.
    CRectEx outer(10, 10, 0, 0);
    EXPECT_TRUE(outer.Contains({2, 2, 5, 5}));
    EXPECT_FALSE(outer.Contains({2, 2, 15, 5}));
    EXPECT_EQ(CFRect(0.25, 0.5, 0.75, 1).Width(), 0.5);
}

// Prints a node before its children, two spaces deeper per level. The brackets make an empty text
// visible, as in "[]" for an unnamed root.
std::string Dump(const CStringTree::Node* node, int depth = 0)
{
    std::string text = std::string(size_t(depth) * 2, ' ') + "[" + node->GetValue() + "]\n";
    for (auto* child = node->GetFirstChild(); child; child = child->GetNextSibling()) text += Dump(child, depth + 1);
    return text;
}

TEST(StringTreeTest, BuildsBelowTheRootAndStopsAtACycle)
{
    CDataTable table;
    table.AddColumn("Parent", 1);
    table.AddColumn("Child", 1);
    for (const auto& [parent, child] : std::vector<std::pair<const char*, const char*>>{
             {"", "Plant"}, {"Plant", "Hall A"}, {"Hall A", "Line 1"}, {"Plant", "Hall B"}, {"x", "y"}, {"y", "x"}}) {
        const int64_t row = table.AddRows(1);
        table.SetString(row, "Parent", parent);
        table.SetString(row, "Child", child);
    }
    CStringTree tree;
    tree.Build(table, "Parent", "Child");
    // The rows of x and y hang below nothing that the empty root reaches, so they don't appear.
    EXPECT_EQ(Dump(tree.GetRoot()), "[]\n  [Plant]\n    [Hall A]\n      [Line 1]\n    [Hall B]\n");

    // Two rows naming each other: each shows once below the other, then the cycle ends.
    CStringTree cycle;
    // The root's text decides which rows are followed, so it has to be set before Build. From x
    // the table leads to y, and y's row would lead back to x, which is already placed.
    cycle.SetRoot("x");
    cycle.Build(table, "Parent", "Child");
    EXPECT_EQ(Dump(cycle.GetRoot()), "[x]\n  [y]\n");
    EXPECT_EQ(cycle.GetRoot()->GetFirstChild()->GetPrevSibling(), nullptr);
}

TEST(StringTreeTest, PlacesARepeatedTextOnce)
{
    // Every level names its two texts under both texts of the level above, each twice: copied
    // per path, 20 levels would make millions of nodes.
    CDataTable table;
    table.AddColumn("Parent", 1);
    table.AddColumn("Child", 1);
    const auto add = [&](const std::string& parent, const std::string& child) {
        const int64_t row = table.AddRows(1);
        table.SetString(row, "Parent", parent);
        table.SetString(row, "Child", child);
    };
    add("", "a0");
    add("", "b0");
    // Gives 2 + 19 * 6 = 116 rows but only 20 * 2 = 40 different texts, the number of nodes
    // expected below.
    for (int level = 1; level < 20; ++level)
        for (const char* parent : {"a", "b"})
            for (const char* child : {"a", "b", "a"}) add(parent + std::to_string(level - 1), child + std::to_string(level));
    CStringTree tree;
    tree.Build(table, "Parent", "Child");
    int nodes = 0;
    // Walks the tree depth first without recursion: down to a first child if there is one,
    // otherwise up to the nearest node with a next sibling. Climbing past the root gives null and
    // ends the loop.
    for (const CStringTree::Node* node = tree.GetRoot()->GetFirstChild(); node;) {
        ++nodes;
        if (node->GetFirstChild()) {
            node = node->GetFirstChild();
            continue;
        }
        while (node && !node->GetNextSibling()) node = node->GetParent();
        node = node ? node->GetNextSibling() : nullptr;
    }
    EXPECT_EQ(nodes, 40);
    EXPECT_EQ(tree.GetRoot()->GetFirstChild()->GetFirstChild()->GetValue(), "a1");
}

TEST(SystemErrorTextTest, KnowsTheConnectionCodesAndFormatsSizes)
{
    // The low 16 bits, 0x06BA, are 1722, so the wrapped and the plain code must give the same
    // text. An unknown code gives an empty one.
    EXPECT_EQ(GetSystemErrorText(0x800706BA), "The RPC server is unavailable.");
    EXPECT_EQ(GetSystemErrorText(1722), "The RPC server is unavailable.");
    EXPECT_EQ(GetSystemErrorText(0x80070005), "Access is denied.");
    EXPECT_EQ(GetSystemErrorText(0x12345), "");
    // 3 * 2^29 bytes are 1.5 * 2^30. The unit selects the divisor in any of these spellings and is
    // printed as it was passed.
    EXPECT_EQ(FormatByteSize("%.2f %s", "GB", 3ull << 29), "1.50 GB");
    EXPECT_EQ(FormatByteSize("%.2f %s", "kb", 1536), "1.50 kb");
    EXPECT_EQ(FormatByteSize("%.1f %s", "Mb", 1 << 20), "1.0 Mb");
}

}  // namespace

#include "StringTree.h"

#include "DataTable.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

void CStringTree::Build(const CDataTable& table, const std::string& parentColumn, const std::string& childColumn)
{
    m_parentColumn = parentColumn;
    m_childColumn = childColumn;

    std::unordered_map<std::string, std::vector<std::string>> children;
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
        children[table.GetString(row, m_parentColumn)].push_back(table.GetString(row, m_childColumn));

    // Each text is placed once, where the depth-first walk first meets it: a repeated row or a
    // text under two parents would otherwise copy its subtree once per path, and a text already
    // on the path closes a cycle.
    std::unordered_set<std::string> placed;
    for (const Node* node = GetRoot(); node; node = node->GetParent()) placed.insert(node->GetValue());
    struct Frame
    {
        Node* node;
        const std::vector<std::string>* texts;
        size_t next;
    };
    static const std::vector<std::string> none;
    auto childTexts = [&](const std::string& text) {
        auto found = children.find(text);
        return found == children.end() ? &none : &found->second;
    };
    std::vector<Frame> path{{GetRoot(), childTexts(GetRoot()->GetValue()), 0}};
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.texts->size()) {
            path.pop_back();
            continue;
        }
        const std::string& text = (*frame.texts)[frame.next++];
        if (!placed.insert(text).second) continue;
        Node* child = frame.node->AddChild(text);
        path.push_back({child, childTexts(text), 0});
    }
}

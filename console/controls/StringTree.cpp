#include "StringTree.h"

#include "DataTable.h"

namespace {
bool OnPath(const CStringTree::Node* node, const std::string& text)
{
    for (; node; node = node->GetParent())
        if (node->GetValue() == text) return true;
    return false;
}
}  // namespace

void CStringTree::Build(const CDataTable& table, const std::string& parentColumn, const std::string& childColumn)
{
    m_parentColumn = parentColumn;
    m_childColumn = childColumn;
    AddChildren(GetRoot(), table);
}

void CStringTree::AddChildren(Node* node, const CDataTable& table)
{
    for (int64_t row = 0; row < table.GetRowCount(); ++row) {
        if (table.GetString(row, m_parentColumn) != node->GetValue()) continue;
        std::string child = table.GetString(row, m_childColumn);
        if (OnPath(node, child)) continue;
        AddChildren(node->AddChild(std::move(child)), table);
    }
}

#pragma once
// A tree of texts built from the parent and child columns of a table: below each node every row
// whose parent text is the node's text, the root holding the empty text.
#include "TreeTemplate.h"

#include <string>

class CDataTable;

class CStringTree : public CTreeTemplate<std::string>
{
public:
    // A row whose child text already stands on the path from the root is left out, so a table
    // whose rows form a cycle still gives a finite tree.
    void Build(const CDataTable& table, const std::string& parentColumn, const std::string& childColumn);
    const std::string& GetParentColumn() const { return m_parentColumn; }
    const std::string& GetChildColumn() const { return m_childColumn; }

private:
    void AddChildren(Node* node, const CDataTable& table);
    std::string m_parentColumn;
    std::string m_childColumn;
};

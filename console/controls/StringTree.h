#pragma once
// A tree of texts built from the parent and child columns of a table: below each node every row
// whose parent text is the node's text, the root holding the empty text.
#include "TreeTemplate.h"

#include <string>

class CDataTable;

class CStringTree : public CTreeTemplate<std::string>
{
public:
    // Each text is placed once, where the depth-first walk first meets it; a repeated row, a text
    // under a second parent and a row that closes a cycle are left out.
    void Build(const CDataTable& table, const std::string& parentColumn, const std::string& childColumn);
    const std::string& GetParentColumn() const { return m_parentColumn; }
    const std::string& GetChildColumn() const { return m_childColumn; }

private:
    std::string m_parentColumn;
    std::string m_childColumn;
};

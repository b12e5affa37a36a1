#pragma once
// One level of the terminal tree or the camera tree with each node's Name and Type, filtered by
// attribute values, in the order terminals show it: groups first, then the other nodes, each part
// by name.
#include "GroupTrees.h"

#include <cstdint>
#include <string>

class CDataTable;
class CDBThread;
class CPropertyList;

struct TreeLevelSource
{
    CGroupTrees::TreeKind tree;
    // Selects the children of the node bound to its one '?'.
    std::string levelQuery;
    // Attribute rows (key, Attribute, value) of the nodes.
    std::string attributeTable;
    std::string keyColumn;
};

// The level is the node's children, its peers ("peers") or its parent's peers ("parents"), the
// relation compared ignoring case. A node that fails a filter goes, unless groups are kept and it
// is a group; a node without the filtered attribute stays.
int QueryTreeLevel(CDBThread& db, const TreeLevelSource& source, CDataTable& result, int64_t nodeId,
                   const std::string& relation, const CPropertyList& filters, bool keepGroups);

// Negative, 0 or positive: groups before other nodes, then names byte by byte.
int CompareTreeRows(const CDataTable& table, int64_t a, int64_t b);

#pragma once
// The path of a node in one of the server's id hierarchies, as the name pages show it.
#include <cstdint>
#include <string>

class CServer;
class CTree;

// The names of the node's groups from the top down, joined by "\", read from the table's "Name"
// attribute rows by the id column; the node's own name last when asked. Empty for a node
// without groups.
std::string GroupPathName(CServer* server, const CTree& tree, const std::string& table, const std::string& idColumn,
                          int64_t id, bool includeSelf);

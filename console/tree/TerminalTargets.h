#pragma once
// The id sets the tree's terminal commands act on: the ids below a node of a server's cached
// hierarchy and the condition that selects their rows.
#include <cstdint>
#include <string>
#include <vector>

class CTree;

// Every id below the node, depth first, the node itself not included.
std::vector<int64_t> IdsBelow(const CTree& tree, int64_t id);
// "(column = a OR column = b)" for fewer than 9 ids; from 9 on the range "(column >= least AND
// column <= largest)", which may take in ids outside the set.
std::string IdSetCondition(const std::string& column, const std::vector<int64_t>& ids);
// The ids of the set, in set order, that the column of the rows holds.
std::vector<int64_t> KeepFound(const std::vector<int64_t>& ids, const std::vector<int64_t>& found);

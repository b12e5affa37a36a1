#pragma once
// The offline terminals a booting unknown terminal may take the place of: entries of the terminal
// tree without an "UP" monitor connection, whose effective Replaceable is "YES" and whose name is
// not "Default". Nothing is offered while the BrevaneConfig option Replacement is off.
#include <cstdint>
#include <string>
#include <vector>

class CDataTable;
class CDBThread;

// The entries directly under one group (0: the top level) as rows of Id, Name, Type, sorted by
// CompareReplacementCandidates; groups are entries too. Type and Name are "Unknown" without a row.
void ListReplacementCandidates(CDBThread& db, int64_t groupId, CDataTable& candidates);
// By Type, then by Name, each without regard to case.
int CompareReplacementCandidates(const CDataTable& table, uint64_t a, uint64_t b);

// Every replaceable terminal of the whole tree in tree order, with its parent group's name
// ("None" when the parent has none).
struct ReplaceableTerminals
{
    std::vector<std::string> names;
    std::vector<std::string> groupNames;
};
ReplaceableTerminals ListReplaceableTerminals(CDBThread& db);

#pragma once
// A module runs only on a model that has a capability row with each of its required attributes
// and values (exact comparisons).
#include <optional>
#include <string>

class CDataTable;
class CDBThread;

struct ModuleRequirement
{
    std::string attribute;
    std::string value;
};

// The module's first requirement that none of the capability rows meets; none when all are met
// (also when the requirements cannot be read).
std::optional<ModuleRequirement> FirstUnmetRequirement(CDBThread& db, const std::string& modId,
                                                       const CDataTable& capabilities);

#pragma once
// The record of an unknown terminal that boots while auto-create is on: a copy of the template
// terminal "Default" under the first free name of the auto-create mask, made to fit its model.
// Choosing the name and copying are one step for the whole process, so terminals created at the
// same moment get different names.
#include <cstdint>
#include <string>
#include <vector>

class CDBThread;

// The new terminal's name (its id in newId when given); "" when nothing was created: no template
// terminal "Default", or one without a place in the terminal tree.
std::string AutoCreateTerminal(CDBThread& db, const std::string& mac, const std::string& model, int64_t* newId);

// mask followed by the least decimal number (no sign, no leading zeros) that no name in `names` takes.
std::string FirstFreeAutoCreateName(const std::string& mask, const std::vector<std::string>& names);

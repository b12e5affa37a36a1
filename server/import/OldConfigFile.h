#pragma once
// Where the old configuration file is. It comes from a case-blind file system: without the exact
// name, a file of the folder whose name matches it without regard to case is taken.
#include <string>

// The path to open: the exact one when it exists or nothing matches.
std::string FindOldConfigFile(const std::string& exactPath);

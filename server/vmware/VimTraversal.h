#pragma once
// Property specs that walk the inventory from the root folder.
#include "VimReply.h"

#include <string>

// An objectSet from the root folder through folders, datacenters, compute resources, resource pools and vApps.
std::string VimInventoryObjectSet(const VimMoRef& rootFolder);

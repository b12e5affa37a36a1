#pragma once
// When each command of the tree may run and what its menu entry reads, from the document's copy
// of the selected node, whether a current server exists and whether it is connected.
#include "CommandTable.h"
#include "StringArrayEx.h"
#include "TreeItemData.h"

#include <optional>
#include <utility>
#include <vector>

// None where the command's state and text stay as they are.
std::optional<CCommandState> TreeCommandState(int id, const TREEITEMDATA& node, bool current, bool connected);

// False where the command opens a wizard whose object the rights given can neither create nor
// change, so that it could never finish; true for every other command and with no rights known.
bool RightsAllow(int id, const TREEITEMDATA& node, const CStringArrayEx* rights);

// The main menu's pop-ups of the tree's commands, each with its command ids in order (0 a separator).
const std::vector<std::pair<const char*, std::vector<int>>>& TreeMenuLayout();

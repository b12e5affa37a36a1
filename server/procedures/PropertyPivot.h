#pragma once
// The one-row-per-object form of a resolved attribute list.
#include <string>

class CDataTable;

// Replaces `output` with a first column `keyColumn` (unsigned 32-bit), one text column per
// distinct `Attribute` in order of first appearance (names compared without regard to case) and
// one row per distinct object in order of first appearance, each cell the row's `GroupValue`.
// An attribute named like the key column is left out rather than overwrite the key.
void PivotProperties(const CDataTable& resolved, const std::string& keyColumn, CDataTable& output);

#pragma once
// Reading a terminal's or user's effective attributes (rows of Attribute, Value, GroupValue,
// ValueFromGroup) by exact, case-sensitive name.
#include <cstdint>
#include <string>

class CDataTable;

// The row of the attribute, -1 without one.
int64_t FindPropertyRow(const CDataTable& properties, const std::string& attribute);
// The effective value (GroupValue), "" without a row.
std::string PropertyValue(const CDataTable& properties, const std::string& attribute);
// Exactly "YES".
bool PropertyIsYes(const CDataTable& properties, const std::string& attribute);
// The value as a decimal integer, 0 when absent or not numeric.
int64_t PropertyInt(const CDataTable& properties, const std::string& attribute);
// The group that supplied the value, else ownId (also without a row).
int64_t PropertyOwner(const CDataTable& properties, const std::string& attribute, int64_t ownId);

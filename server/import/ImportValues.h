#pragma once
// How the cells of the old configuration file become values of the configuration database.
#include <cstdint>
#include <string>

// Exactly "YES" is 1; every other text, "yes" and "" included, is 0.
int OldFlag(const std::string& text);
// The leading decimal number of the text; 0 without one.
int64_t OldNumber(const std::string& text);
double OldDecimal(const std::string& text);
// The old file marks a setting taken from the group with "~" anywhere in the cell.
bool HasTilde(const std::string& text);
std::string StripTildes(const std::string& text);
// An old terminal or group number n is the object n + 1; 0 is the top of the tree.
int64_t NewObjectId(const std::string& termId);
// Passwords are stored scrambled. The old form of a cell is unknown: a scrambled form is kept as
// it stands, anything else is taken as the plain text.
std::string ScrambledOldPassword(const std::string& text);

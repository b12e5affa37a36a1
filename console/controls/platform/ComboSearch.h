#pragma once
// The search of a combo box's list by the start of an item's text, without regard to letter
// case, beginning after an index (-1: at the top) and wrapping round once.
#include <string>

class QComboBox;

constexpr int CB_ERR = -1;

// The index of the first matching item, or CB_ERR.
int FindStringPrefix(const QComboBox& combo, int startAfter, const std::string& prefix);
// Selects the first matching item and returns its index; CB_ERR leaves the selection as it was.
int SelectString(QComboBox& combo, int startAfter, const std::string& prefix);

#pragma once
// The "Group Setting" boxes: a group may impose a setting on the terminals and groups below it.
// The box shows only on a group whose own value it is; the setting's controls are editable only
// while no group above imposes it.
#include <string>

class CNodeConfiguration;
class QAbstractButton;

// The value is the object's own: its controls may change it.
bool IsOwnSetting(const CNodeConfiguration& config, const std::string& attribute);
// Shown on a group for its own value, hidden otherwise.
void ShowGroupSetting(QAbstractButton& box, const CNodeConfiguration& config, const std::string& attribute);
// Checked from the attribute's UseGroupValue.
void LoadGroupSetting(QAbstractButton& box, const CNodeConfiguration& config, const std::string& attribute);

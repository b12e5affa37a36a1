/*
 * Connects a node's inheritance flags to the check boxes by which a group imposes a setting.
 */
#include "GroupSetting.h"

#include "NodeConfiguration.h"

#include <QAbstractButton>

bool IsOwnSetting(const CNodeConfiguration& config, const std::string& attribute)
{
    // An attribute without a row also gives 0, so it counts as the node's own.
    return config.IsValueFromGroup(attribute) == 0;
}

void ShowGroupSetting(QAbstractButton& box, const CNodeConfiguration& config, const std::string& attribute)
{
    box.setVisible(config.IsGroupKind() && IsOwnSetting(config, attribute));
}

void LoadGroupSetting(QAbstractButton& box, const CNodeConfiguration& config, const std::string& attribute)
{
    box.setChecked(config.GetUseGroupValue(attribute));
}

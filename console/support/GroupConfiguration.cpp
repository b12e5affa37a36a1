/*
 * Adapts the terminal configuration to a group, with its own parent handling, validation and save
 * prompt. Validation stops at the first failure, going from the save right through the name and
 * the published application to the server list.
 */
#include "GroupConfiguration.h"

CGroupConfiguration::CGroupConfiguration(CServer* server, int64_t parentId)
    : CTerminalConfiguration(server, parentId, "GROUP", "GROUP", 2)
{
    SetValue("Type", "Group", false);
}

CGroupConfiguration::CGroupConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId)
    : CTerminalConfiguration(server, item, parentId)
{
}

// A group's inherited values are worked out by the server the next time it is loaded.
void CGroupConfiguration::SetParentId(int64_t groupId) { NewParentId = std::max<int64_t>(groupId, 0); }

bool CGroupConfiguration::Validate(std::string* message, bool skip)
{
    // The right is checked even when skip is set; skip leaves out only the name check.
    if (!CanSave()) return false;
    if (!skip && !IsNameValid(true)) return false;
    std::string scratch;
    std::string& text = message ? *message : scratch;
    if (GetValue("UsePublishedApp") == "YES" && !CheckPublishedApp(text)) return false;
    const std::string list = GetValue("UseServerGroups") == "YES" ? "TerminalServerGroup" : "TerminalServer";
    // An empty list is refused only when the group imposes it; otherwise members can supply their
    // own.
    if (GetUseGroupValue(list) && GetValue(list).empty()) {
        text = "Must have at least one terminal server";
        return false;
    }
    return true;
}

bool CGroupConfiguration::SaveWithUI(QWidget* window)
{
    return CheckExistenceAndSave(window, "This group no longer exists. Do you want to create it?");
}

std::string CGroupConfiguration::GetDefaultMac() { return "GROUP"; }

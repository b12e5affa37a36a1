#pragma once
// The block of lines a terminal gets when a user logs in at it: the user's settings under the
// terminal's keys, the display clients the user may see, and the blocks of those the user adds.
#include <cstdint>

class CConfigurationServer;
class CDataTable;
class CStringArrayEx;

// userProperties is this login's own copy: settings are copied into it and server-only rows
// removed. 0, or -1 (nothing added) for a user id below 1.
int BuildUserConfiguration(CConfigurationServer& server, const CDataTable& terminalProperties,
                           CDataTable& userProperties, int64_t terminalId, int64_t userId, CStringArrayEx& lines);
// The user's UseTerminalLogin, UseCKUserLogin, UseTerminalHotkeys, UseTerminalSelectorSettings and
// UseTerminalMenuSettings take over the terminal's (or the user's own) values, where the user has the row.
void CopyTerminalSettingsToUser(const CDataTable& terminalProperties, CDataTable& userProperties);
// PasswordChangeInterval days (none for 0 or less) have passed since PasswordChangeTimestamp.
bool IsPasswordChangeDue(const CDataTable& userProperties, double nowOleDate);
void RemoveServerOnlyUserAttributes(CDataTable& userProperties);

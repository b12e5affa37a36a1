/*
 * Turns the property table of a user who logs in at a terminal into the lines that terminal is
 * sent. BuildUserConfiguration first lets the terminal's settings replace the user's, next reads
 * what it needs from rows that are about to go, then drops those rows and writes a line for each
 * one left. After them come the names of the permitted groups and the display client blocks of the
 * groups the user adds to the terminal's own. The steps share one user table and change it in
 * place, so their order matters.
 */
#include "UserConfiguration.h"

#include "Atoi.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationLine.h"
#include "ConfigurationServer.h"
#include "DataTable.h"
#include "DisplayClientLines.h"
#include "GroupNames.h"
#include "PropertyValues.h"
#include "ServerTableSet.h"
#include "StoredProcedures.h"
#include "TimeEx.h"

#include <array>

namespace {

constexpr std::array<const char*, 10> kHotkeySettings{
    "GroupHotkeysEnabled", "GroupHotkeyPrev",  "GroupHotkeyNext",   "GroupHotkeyState", "FMHotkeyEnabled",
    "FMHotkeyCode",        "FMHotkeyState",    "TileHotkeyEnabled", "TileHotkeyCode",   "TileHotkeyState"};
constexpr std::array<const char*, 2> kSelectorSettings{"ShowSelector", "AutoHideSelector"};
constexpr std::array<const char*, 5> kMenuSettings{"ShowMainMenu", "AllowRestart", "EnableTiling", "TileShowGrid",
                                                   "TileInactiveTime"};
// Rows that steer the server and must not become lines for the terminal. The switches read by
// CopyTerminalSettingsToUser and the rows read by IsPasswordChangeDue are among them, so both have
// to run before the removal.
constexpr std::array<const char*, 19> kServerOnlyAttributes{
    "Type",          "UseServerGroups",      "SelectTerminalServerGroups", "TerminalServerGroup",
    "Disabled",      "UseTerminalHotkeys",   "AllowInteractiveShadow",     "ResetSessions",
    "Permissions",   "UseTerminalLogin",     "UseCKUserLogin",             "PasswordChangeInterval",
    "PasswordChangeTimestamp", "PasswordMustHaveNumber", "PasswordMustHaveCapital", "PasswordMustHaveSymbol",
    "MinimumPasswordLength",   "UseTerminalSelectorSettings", "UseTerminalMenuSettings"};

// Sets the user's row, when it has one.
void SetUserValue(CDataTable& user, const char* attribute, const std::string& value)
{
    const int64_t row = FindPropertyRow(user, attribute);
    if (row >= 0) user.SetString(row, "GroupValue", value);
}

template <size_t N>
void CopySame(const CDataTable& terminal, CDataTable& user, const std::array<const char*, N>& attributes)
{
    for (const char* attribute : attributes) SetUserValue(user, attribute, PropertyValue(terminal, attribute));
}

std::string JoinNames(CDBThread& db, const CTableIdArray& ids)
{
    CStringArrayEx names;
    GetGroupNames(db, ids, names);
    return names.Join();
}

}  // namespace

void CopyTerminalSettingsToUser(const CDataTable& terminal, CDataTable& user)
{
    // UseTerminalLogin wins: when both login switches are yes, the user's own name and password
    // are not looked at.
    if (PropertyIsYes(user, "UseTerminalLogin"))
    {
        SetUserValue(user, "WindowsUsername", PropertyValue(terminal, "Username"));
        SetUserValue(user, "WindowsPassword", PropertyValue(terminal, "Password"));
        SetUserValue(user, "Domain", PropertyValue(terminal, "Domain"));
    }
    else if (PropertyIsYes(user, "UseCKUserLogin"))
    {
        // Domain is not set in this branch, so the user's own Domain row stays as it is.
        SetUserValue(user, "WindowsUsername", PropertyValue(user, "Name"));
        SetUserValue(user, "WindowsPassword", PropertyValue(user, "Password"));
    }
    if (PropertyIsYes(user, "UseTerminalHotkeys")) CopySame(terminal, user, kHotkeySettings);
    if (PropertyIsYes(user, "UseTerminalSelectorSettings")) CopySame(terminal, user, kSelectorSettings);
    if (PropertyIsYes(user, "UseTerminalMenuSettings")) CopySame(terminal, user, kMenuSettings);
}

bool IsPasswordChangeDue(const CDataTable& user, double nowOleDate)
{
    // OLE dates count in days, so the interval is added directly: with timestamp 45000 and
    // interval 30 the change is due above 45030, but not yet at exactly 45030.
    const int64_t interval = PropertyInt(user, "PasswordChangeInterval");
    if (interval <= 0) return false;
    return nowOleDate > Atof(PropertyValue(user, "PasswordChangeTimestamp")) + static_cast<double>(interval);
}

void RemoveServerOnlyUserAttributes(CDataTable& user)
{
    for (const char* attribute : kServerOnlyAttributes)
    {
        // The row is looked up anew for each attribute, since a removal shifts the rows behind it.
        const int64_t row = FindPropertyRow(user, attribute);
        if (row >= 0) user.RemoveRows(row, 1);
    }
}

int BuildUserConfiguration(CConfigurationServer& server, const CDataTable& terminal, CDataTable& user,
                           int64_t terminalId, int64_t userId, CStringArrayEx& lines)
{
    // Checked before anything is copied, so a refused call leaves the user table untouched.
    if (userId < 1) return -1;
    CDBThread& db = server.ConfigDB();
    const bool useNames = server.HasNameServer();
    CopyTerminalSettingsToUser(terminal, user);

    // The candidates are the terminal's groups followed by those only the user has. With "10;11"
    // at the terminal and "11;12" at the user, candidates become 10, 11, 12 and added holds just
    // 12.
    const CTableIdArray userGroups = ParseIdList(PropertyValue(user, "TerminalServerGroup"));
    CTableIdArray candidates = ParseIdList(PropertyValue(terminal, "TerminalServerGroup"));
    CTableIdArray added;
    for (const int64_t id : userGroups)
        if (candidates.Find(id) < 0)
        {
            candidates.Add(id);
            added.Add(id);
        }
    CInt64Array permitted;
    CStoredProcedures().GetPermittedGroups(db, PropertyOwner(terminal, "Permissions", terminalId),
                                           PropertyOwner(user, "Permissions", userId), candidates, permitted);
    // Used only by tables.Load further down, but it has to be read here, while the
    // TerminalServerGroup row still exists.
    const int64_t groupSupplier = PropertyOwner(user, "TerminalServerGroup", userId);

    // This index holds only until the removal below shifts the rows. A user without a
    // RequirePasswordChange row gets no such line, even when the change is due.
    const int64_t required = FindPropertyRow(user, "RequirePasswordChange");
    if (required >= 0 && IsPasswordChangeDue(user, GetCurrentOleDate())) user.SetString(required, "GroupValue", "YES");
    RemoveServerOnlyUserAttributes(user);
    for (int64_t row = 0; row < user.GetRowCount(); ++row)
        lines.Add(BareLine(GetUserConfigKey(user.GetString(row, "Attribute")), user.GetString(row, "GroupValue")));

    CTableIdArray visible;
    // Repeated ids are dropped and the first occurrence keeps its place.
    for (const int64_t id : permitted)
        if (visible.Find(id) < 0) visible.Add(id);
    lines.Add(BareLine("VISIBLE_GROUPNAMES", JoinNames(db, visible)));
    CTableIdArray visibleAdded;
    // Continuing the example, if 10 and 12 are permitted, both are named as visible, but only 12
    // gets a display client block below.
    for (const int64_t id : added)
        if (visible.Find(id) >= 0) visibleAdded.Add(id);
    lines.Add(BareLine("VISIBLE_USER_GROUPNAMES", JoinNames(db, visibleAdded)));

    ServerTableSet tables;
    tables.Load(db, "User", userId, groupSupplier);
    for (const int64_t id : visibleAdded) AddDisplayClientConfiguration(db, id, tables, useNames, lines, false);
    CInt64Array overlays;
    GetGroupOverlayIds(db, visibleAdded, overlays);
    lines.Add(BareLine("CAMERA_OVERLAY_IDS", JoinIds(overlays)));
    return 0;
}

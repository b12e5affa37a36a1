#include "GroupLines.h"

#include "ConfigKeyMaps.h"
#include "ConfigurationLine.h"
#include "DisplayClientLines.h"
#include "GroupNames.h"
#include "PropertyValues.h"
#include "StoredProcedures.h"

#include <algorithm>
#include <array>

namespace {

constexpr int64_t kScreensWithGroups = 5;

constexpr std::array<const char*, 27> kDisplayOptions{
    "AllowRestart",        "AllowShadow",         "AutoHideSelector",      "EnableGroupHotWindows",
    "GroupHotkeysEnabled", "GroupHotkeyPrev",     "GroupHotkeyNext",       "GroupHotkeyState",
    "FMHotkeyEnabled",     "FMHotkeyCode",        "FMHotkeyState",         "MainMenuHotkeyEnabled",
    "MainMenuHotkeyCode",  "MainMenuHotkeyState", "ShowMainMenu",          "ShowSelector",
    "TerminalEffects",     "EnableTiling",        "TileShowGrid",          "TileInactiveTime",
    "TileHotkeyEnabled",   "TileHotkeyCode",      "TileHotkeyState",       "TileOnStartup",
    "TileOnRightClick",    "TileWithMainMenu",    "TileInteractive",
};

}  // namespace

void BuildGroupNameLines(CDBThread& db, const ServerTableSet& tables, const std::string& groupIdList, bool useNames,
                         CStringArrayEx& lines)
{
    const CTableIdArray groupIds = ParseIdList(groupIdList);
    CStringArrayEx names;
    GetGroupNames(db, groupIds, names);
    lines.Add(QuotedLine("GROUPNAMES", names.Join()));
    for (const int64_t groupId : groupIds) AddDisplayClientConfiguration(db, groupId, tables, useNames, lines, true);
    CInt64Array overlayIds;
    GetGroupOverlayIds(db, groupIds, overlayIds);
    lines.Add(QuotedLine("CAMERA_OVERLAY_IDS", JoinIds(overlayIds)));
}

void BuildStartScreenLines(CDBThread& db, const CDataTable& properties, int64_t screens, CStringArrayEx& lines)
{
    for (int64_t screen = 1; screen <= std::min(screens, kScreensWithGroups); ++screen)
    {
        const std::string number = std::to_string(screen);
        const CTableIdArray groupIds = ParseIdList(PropertyValue(properties, "Screen" + number + "_ServerGroups"));
        if (groupIds.GetSize() == 0) continue;
        CStringArrayEx names;
        GetGroupNames(db, groupIds, names);
        for (const std::string& name : names) lines.Add(QuotedLine(name + "_START_SCREEN", number));
    }
}

int BuildGroupLines(CDBThread& db, const CDataTable& properties, int64_t terminalId, CStringArrayEx& lines,
                    bool withDisplayOptions, bool quoted)
{
    const auto line = [quoted](const std::string& key, const std::string& value) {
        return quoted ? QuotedLine(key, value) : BareLine(key, value);
    };
    const CTableIdArray groupIds = ParseIdList(PropertyValue(properties, "TerminalServerGroup"));
    if (withDisplayOptions)
        for (const char* attribute : kDisplayOptions)
            lines.Add(line(GetTerminalConfigKey(attribute), PropertyValue(properties, attribute)));
    CStringArrayEx visibleNames;
    if (PropertyIsYes(properties, "UseServerGroups"))
    {
        CInt64Array permitted;
        CStoredProcedures procedures;
        procedures.GetPermittedGroups(db, PropertyOwner(properties, "Permissions", terminalId), -1, groupIds,
                                      permitted);
        CTableIdArray visible;
        for (const int64_t id : permitted) visible.Add(id);
        GetGroupNames(db, visible, visibleNames);
    }
    lines.Add(line("VISIBLE_GROUPNAMES", visibleNames.Join()));
    lines.Add(line("VISIBLE_USER_GROUPNAMES", ""));
    return 0;
}

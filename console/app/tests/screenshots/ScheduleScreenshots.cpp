// Pictures of the permissions, schedule editor and event schedule dialogs for visual review,
// saved under build/console/screenshots/; the golden dumps of the unit tests stay the assertions.
#include "AdminIds.h"
#include "CoreIds.h"
#include "EventSchedule.h"
#include "EventScheduleSystemConfiguration.h"
#include "ObjectPermissions.h"
#include "ObjectPermissionsDlg.h"
#include "ScheduledSystemEventData.h"
#include "ScheduledTerminalEventData.h"
#include "ScheduledUserEventData.h"
#include "Screenshot.h"
#include "ScriptedPrompts.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Fills one row with the values that differ and shares the rest. The event time is 9 * 3600 =
// 32400, nine hours in seconds. The columns must exist beforehand; id and Date are left unset.
void AddRow(CDataTable& rows, const char* objectType, const char* eventType, int repeating, int days)
{
    const int64_t row = rows.AddRows(1);
    rows.SetString(row, "ObjectType", objectType);
    rows.SetInt64(row, "ObjectId", -1);
    rows.SetString(row, "EventType", eventType);
    rows.SetInt64(row, "Repeating", repeating);
    rows.SetInt64(row, "Days", days);
    rows.SetInt64(row, "Interval", 90);
    rows.SetInt64(row, "EventTime", 9 * 3600);
}

CDataTable ScheduleRows()
{
    CDataTable rows;
    // Columns added with type 1 are filled by SetString and those with type 3 by SetInt64, so a
    // new column needs the type that matches its setter.
    for (const char* column : {"ObjectType", "EventType"}) rows.AddColumn(column, 1);
    for (const char* column : {"id", "ObjectId", "EventTime", "Days", "Date", "Repeating", "Interval"}) rows.AddColumn(column, 3);
    // Days is a bit mask: 62 is 2 + 4 + 8 + 16 + 32, five days, while 2 | 32 below is 34, two of
    // them.
    AddRow(rows, "system", "RunReport", 1, 62);
    AddRow(rows, "system", "BackupConfiguration", 4, 0);
    AddRow(rows, "terminal", "RebootTerminal", 1, 2 | 32);
    return rows;
}

TEST(ScheduleScreenshots, ThePermissionsDialog)
{
    CScriptedPrompts prompts;
    CObjectPermissions permissions;
    // The rows table gets its columns but no rows; the memberships come from SetGroups below, once
    // the columns and the object type are in place.
    permissions.Rows.AddColumn("id", 3);
    permissions.Rows.AddColumn("objecttype", 1);
    permissions.Rows.AddColumn("objectid", 3);
    permissions.Rows.AddColumn("accessgroup", 3);
    permissions.AccessGroups.AddColumn("id", 3);
    permissions.AccessGroups.AddColumn("Name", 1);
    int id = 1;
    for (const char* name : {"Unrestricted", "Lobby", "Ward A", "Ward B", "Admins"}) {
        const int64_t row = permissions.AccessGroups.AddRows(1);
        permissions.AccessGroups.SetInt64(row, "id", id++);
        permissions.AccessGroups.SetString(row, "Name", name);
    }
    permissions.ObjectType = "terminal";
    permissions.LoadAllObjects = false;
    // The ids were handed out from 1 in the order of the names, so 1 and 3 are "Unrestricted" and
    // "Ward A".
    CTableIdArray groups;
    groups.Add(1);
    groups.Add(3);
    permissions.SetGroups(groups);
    CObjectPermissionsDlg dialog;
    dialog.ObjectType = "terminal";
    // The dialog keeps a plain pointer, so the permissions are declared first and outlive it.
    dialog.Permissions = &permissions;
    prompts.ExpectDialog("IDD_382", [](QDialog& shown) {
        SaveScreenshot(shown, "dialog-382");
        return IDOK;
    });
    dialog.DoModal();
}

TEST(ScheduleScreenshots, TheScheduleEditors)
{
    CScriptedPrompts prompts;
    CScheduledEventDataArray templates;
    CScheduledTerminalEventData::GetEventTypes(templates, 4, 4);
    CScheduledEventList list;
    // The list holds bare pointers into the templates, which stay the owners and must not be
    // changed or destroyed while the editor uses the list.
    for (const auto& event : templates) list.push_back(event.get());
    // A clone is edited, so setting its days leaves the template in the list as it was.
    auto event = templates[2]->Clone();
    event->Days = 2 | 32;
    prompts.ExpectDialog("IDD_395", [](QDialog& shown) {
        SaveScreenshot(shown, "dialog-395");
        return IDCANCEL;
    });
    event->Edit(list);

    CScheduledEventDataArray system;
    CScheduledSystemEventData::GetEventTypes(nullptr, system, -1);
    // Only the first two system types are listed, so GetEventTypes has to deliver at least two. As
    // above, the list does not own them.
    CScheduledEventList systemList{system[0].get(), system[1].get()};
    auto report = system[0]->Clone();
    report->Repeating = 0;
    prompts.ExpectDialog("IDD_438", [](QDialog& shown) {
        SaveScreenshot(shown, "dialog-438");
        return IDCANCEL;
    });
    report->Edit(systemList);
}

TEST(ScheduleScreenshots, TheEventScheduleInBothModes)
{
    CScriptedPrompts prompts;
    // The schedule and dialog are built afresh for each mode, so nothing from the first pass shows
    // in the second picture.
    for (bool categoryMode : {false, true}) {
        CEventScheduleSystemConfiguration schedule;
        schedule.Rows = ScheduleRows();
        CEventSchedule dialog;
        dialog.Configuration = &schedule;
        dialog.CategoryMode = categoryMode;
        // Category mode also offers terminal and user event types. The calls collect into the same
        // array, with the system types last in either mode.
        if (categoryMode) {
            CScheduledTerminalEventData::GetEventTypes(dialog.Templates, -1, -1);
            CScheduledUserEventData::GetEventTypes(dialog.Templates, -1, -1);
        }
        CScheduledSystemEventData::GetEventTypes(nullptr, dialog.Templates, -1);
        prompts.ExpectDialog("IDD_396", [categoryMode](QDialog& shown) {
            // A separate name for each mode keeps the second picture from overwriting the first.
            SaveScreenshot(shown, categoryMode ? "dialog-396-categories" : "dialog-396");
            return IDOK;
        });
        dialog.DoModal();
    }
}

} // namespace

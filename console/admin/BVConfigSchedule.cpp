/*
 * Offers one button that opens the event-schedule dialog on the configuration's own schedule. The
 * page keeps no state and overrides no Leave, since the dialog works on Config->Schedule through a
 * pointer.
 */
#include "BVConfigSchedule.h"

#include "AdminIds.h"
#include "BrevaneNodeConfiguration.h"
#include "DlgTemplateBuilder.h"
#include "EventSchedule.h"
#include "ScheduledSystemEventData.h"
#include "ScheduledTerminalEventData.h"
#include "ScheduledTerminalServerEventData.h"
#include "ScheduledUserEventData.h"
#include "WizardSheet.h"

#include <QPushButton>

CBVConfigSchedule::CBVConfigSchedule()
    : CBVConfigPage(IDD_BVCONFIG_SCHEDULE, 292, 293, PSWIZB_BACK | PSWIZB_NEXT)
{
}

void CBVConfigSchedule::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("System Schedule", 0, QRect(7, 0, 303, 40), -1);
    builder.AddButton("Edit Schedule", 0, QRect(14, 16, 70, 14), IDC_EDIT_SCHEDULE);
    AddStatusLine(builder);
}

void CBVConfigSchedule::OnInitDialog()
{
    Handle(Item<QPushButton>(IDC_EDIT_SCHEDULE), &QPushButton::clicked, [this] { OnEditSchedule(); });
}

void CBVConfigSchedule::OnSetActive() { ShowStatus(); }

void CBVConfigSchedule::OnEditSchedule()
{
    CEventSchedule schedule(GetWindow());
    schedule.Server = Config->GetServer();
    // The dialog gets the address of the shared schedule, so nothing is copied back here and
    // DoModal's result is not looked at.
    schedule.Configuration = &Config->Schedule;
    schedule.CategoryMode = true;
    // The four calls fill the same Templates and must run before DoModal. The system category
    // takes the server where the others take -1.
    CScheduledTerminalEventData::GetEventTypes(schedule.Templates, -1, kEventNodeServer);
    CScheduledUserEventData::GetEventTypes(schedule.Templates, -1, kEventNodeServer);
    CScheduledTerminalServerEventData::GetEventTypes(schedule.Templates, -1, kEventNodeServer);
    CScheduledSystemEventData::GetEventTypes(Config->GetServer(), schedule.Templates, kEventNodeServer);
    schedule.DoModal();
}

/*
 * Shows a user's or group's session, schedule, effects and shadowing settings and writes them back
 * to the configuration object. Each activation of the page loads the values and group boxes from
 * m_pConfig and ends in Refresh, which decides what can be seen and edited; StoreSettings later
 * reads the same controls back. Two tables tie control ids to attribute names, so the loops that
 * load, enable and store stay in step. The schedule is the exception: it is edited in its own
 * dialog, straight on the user object.
 */
#include "UserPropWizardOptions.h"

#include "ComboSearch.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "EventSchedule.h"
#include "GroupSetting.h"
#include "QtText.h"
#include "ScheduledUserEventData.h"
#include "TerminalWizardValues.h"
#include "UserConfiguration.h"
#include "UserIds.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// A check box, its attribute and the group setting that goes with it.
struct FlagBox
{
    int id;
    const char* attribute;
    // Read only when storing; kGroupSettings does the loading and showing of these boxes.
    int groupSetting;
};

// A row added here is loaded, enabled and stored without further code. AllowInteractiveShadow has
// no group box of its own: it is stored with the state of IDC_USER_SHADOW_GROUP, the box that
// kGroupSettings loads from AllowShadow.
const FlagBox kFlags[] = {{IDC_RESET_SESSIONS, "ResetSessions", IDC_RESET_GROUP},
                          {IDC_ACTIVATE_ON_LOGIN, "ActivateUserGroupOnLogin", IDC_ACTIVATE_GROUP},
                          {IDC_USER_SET_SCHEDULE, "Schedule", IDC_USER_SCHEDULE_GROUP},
                          {IDC_USER_INTERACTIVE_SHADOW, "AllowInteractiveShadow", IDC_USER_SHADOW_GROUP}};

// Each group-setting box and the attribute whose group setting it shows.
const std::pair<int, const char*> kGroupSettings[] = {{IDC_INACTIVITY_GROUP, "InactivityTimeout"},
                                                      {IDC_RESET_GROUP, "ResetSessions"},
                                                      {IDC_ACTIVATE_GROUP, "ActivateUserGroupOnLogin"},
                                                      {IDC_USER_SCHEDULE_GROUP, "Schedule"},
                                                      {IDC_USER_EFFECTS_GROUP, "TerminalEffects"},
                                                      {IDC_USER_SHADOW_GROUP, "AllowShadow"}};

}  // namespace

CUserPropWizardOptions::CUserPropWizardOptions(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_USER_OPTIONS, headerTitle, headerSubTitle)
{
}

void CUserPropWizardOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    // Needs an id, unlike the other captions, because Refresh shows and hides it.
    builder.AddStatic("Group Setting", 0, QRect(251, 0, 56, 8), IDC_GROUP_SETTING_HEADING);
    builder.AddGroupBox("Log In / Log Out Options", 0, QRect(7, 4, 303, 48), -1);
    builder.AddStatic("Inactivity Timeout", 0, QRect(14, 16, 64, 8), -1);
    AcceptDigitsOnly(AddEdit(builder, QRect(80, 14, 40, 12), IDC_INACTIVITY_TIMEOUT));
    builder.AddStatic("seconds", 0, QRect(124, 16, 40, 8), -1);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 16, 10, 10), IDC_INACTIVITY_GROUP);
    builder.AddButton("Reset Sessions at Logout", BS_AUTOCHECKBOX, QRect(14, 28, 200, 10), IDC_RESET_SESSIONS);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 28, 10, 10), IDC_RESET_GROUP);
    builder.AddButton("Activate User Group at Log In", BS_AUTOCHECKBOX, QRect(14, 40, 200, 10), IDC_ACTIVATE_ON_LOGIN);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 40, 10, 10), IDC_ACTIVATE_GROUP);
    builder.AddGroupBox("User Schedule", 0, QRect(7, 54, 303, 28), -1);
    builder.AddButton("Set Schedule", BS_AUTOCHECKBOX, QRect(14, 67, 80, 10), IDC_USER_SET_SCHEDULE);
    builder.AddButton("Schedule", 0, QRect(100, 65, 60, 13), IDC_USER_SCHEDULE);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 67, 10, 10), IDC_USER_SCHEDULE_GROUP);
    builder.AddGroupBox("Terminal Effects", 0, QRect(7, 84, 303, 22), IDC_USER_EFFECTS_BOX);
    builder.AddButton("Enable Terminal Effects", BS_AUTOCHECKBOX, QRect(14, 94, 200, 10), IDC_USER_EFFECTS);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 94, 10, 10), IDC_USER_EFFECTS_GROUP);
    builder.AddGroupBox("Shadowing", 0, QRect(7, 108, 303, 35), -1);
    builder.AddStatic("Allow terminal to be shadowed", 0, QRect(14, 119, 110, 8), IDC_USER_SHADOW_LABEL);
    builder.AddComboBox(0, QRect(128, 117, 70, 60), IDC_USER_ALLOW_SHADOW);
    builder.AddButton("Allow Interactive Shadow", BS_AUTOCHECKBOX, QRect(14, 131, 200, 10), IDC_USER_INTERACTIVE_SHADOW);
    builder.AddButton("", BS_AUTOCHECKBOX, QRect(270, 119, 10, 10), IDC_USER_SHADOW_GROUP);
}

void CUserPropWizardOptions::OnInitDialog()
{
    // The entries are the very strings stored in AllowShadow: StoreSettings writes the current
    // text back, so changing a caption here changes the stored value.
    auto* shadow = Item<QComboBox>(IDC_USER_ALLOW_SHADOW);
    shadow->addItems({"NO", "ASK", "WARN", "YES"});
    // Nothing chosen until a stored value names an entry.
    shadow->setCurrentIndex(-1);
    Handle(Item<QCheckBox>(IDC_USER_SHADOW_GROUP), &QCheckBox::clicked, [this] { Refresh(); });
    // The box governs the Schedule button, so a click has to run Refresh for the button to follow
    // at once.
    Handle(Item<QCheckBox>(IDC_USER_SET_SCHEDULE), &QCheckBox::clicked, [this] { Refresh(); });
    Handle(Item<QPushButton>(IDC_USER_SCHEDULE), &QPushButton::clicked, [this] { OnSchedule(); });
}

void CUserPropWizardOptions::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    // Only the exact text "YES" ticks a box; an empty value or "NO" leaves it clear.
    for (const FlagBox& flag : kFlags) Item<QCheckBox>(flag.id)->setChecked(config.GetValue(flag.attribute) == "YES");
    // This attribute is a number in text form, not YES or NO. StoreSettings writes "0xFFFFFFFF"
    // for a ticked box and "0" for a clear one, so the first loads as ticked and the second as
    // clear.
    Item<QCheckBox>(IDC_USER_EFFECTS)->setChecked(IsHexNonZero(config.GetValue("TerminalEffects")));
    Item<QLineEdit>(IDC_INACTIVITY_TIMEOUT)->setText(ToQ(config.GetValue("InactivityTimeout")));
    // A value that is no entry keeps the selection the list has.
    SelectString(*Item<QComboBox>(IDC_USER_ALLOW_SHADOW), -1, config.GetValue("AllowShadow"));
    for (const auto& [id, attribute] : kGroupSettings) LoadGroupSetting(*Item<QCheckBox>(id), config, attribute);
    // Comes last because Refresh reads the Set Schedule box just loaded. It has to be called here
    // since setChecked does not emit clicked.
    Refresh();
}

void CUserPropWizardOptions::Refresh()
{
    // Done ahead of the null check, so the Finish button is brought up to date even without a
    // configuration.
    UpdateLastPageFinishButton(*this, m_pConfig);
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    for (const auto& [id, attribute] : kGroupSettings) ShowGroupSetting(*Item<QCheckBox>(id), config, attribute);
    // The heading stands over the column of group boxes. It shows only for a group, and only if at
    // least one of these four attributes is its own setting; for a user it is hidden.
    Item<QLabel>(IDC_GROUP_SETTING_HEADING)
        ->setVisible(config.IsGroupKind() &&
                     (IsOwnSetting(config, "AllowShadow") || IsOwnSetting(config, "ResetSessions") ||
                      IsOwnSetting(config, "InactivityTimeout") || IsOwnSetting(config, "ActivateUserGroupOnLogin")));
    // Each control follows its own attribute, so one page can mix editable and disabled settings.
    for (const FlagBox& flag : kFlags) Item<QCheckBox>(flag.id)->setEnabled(IsOwnSetting(config, flag.attribute));
    Item<QLineEdit>(IDC_INACTIVITY_TIMEOUT)->setEnabled(IsOwnSetting(config, "InactivityTimeout"));
    Item<QComboBox>(IDC_USER_ALLOW_SHADOW)->setEnabled(IsOwnSetting(config, "AllowShadow"));
    Item<QCheckBox>(IDC_USER_EFFECTS)->setEnabled(IsOwnSetting(config, "TerminalEffects"));
    // Two conditions: the schedule must be the object's own setting and the box must be ticked
    // now. The box is read rather than the stored value, which changes only in StoreSettings.
    Item<QPushButton>(IDC_USER_SCHEDULE)
        ->setEnabled(IsOwnSetting(config, "Schedule") && Item<QCheckBox>(IDC_USER_SET_SCHEDULE)->isChecked());
}

void CUserPropWizardOptions::OnSchedule()
{
    // Only a CUserConfiguration has a Schedule table; with another kind of configuration, or none,
    // the button does nothing.
    auto* user = dynamic_cast<CUserConfiguration*>(m_pConfig);
    if (!user) return;
    CEventSchedule schedule(GetWindow());
    schedule.Server = Server();
    // The dialog gets a pointer to the user's own table, so nothing is copied back afterwards and
    // the result of DoModal is not needed.
    schedule.Configuration = &user->Schedule;
    // Must run before DoModal, as it fills the event types for this id and kind.
    CScheduledUserEventData::GetEventTypes(schedule.Templates, user->GetId(), user->Kind);
    schedule.DoModal();
}

bool CUserPropWizardOptions::StoreSettings()
{
    // Without a configuration or a window there is nothing to read or store, which counts as
    // success.
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
    auto* shadow = Item<QComboBox>(IDC_USER_ALLOW_SHADOW);
    // The third argument of SetValue is the state of the group box. With no entry selected the
    // index is -1, so "NO" is stored instead of an empty text.
    config.SetValue("AllowShadow", shadow->currentIndex() < 0 ? "NO" : FromQ(shadow->currentText()),
                    checked(IDC_USER_SHADOW_GROUP));
    // For example, a ticked Reset Sessions box with a clear group box stores ResetSessions as
    // "YES" with the flag false.
    for (const FlagBox& flag : kFlags) config.SetValue(flag.attribute, YesNo(checked(flag.id)), checked(flag.groupSetting));
    // Stored as typed, so a cleared field stores an empty text and not "0".
    config.SetValue("InactivityTimeout", FromQ(Item<QLineEdit>(IDC_INACTIVITY_TIMEOUT)->text()),
                    checked(IDC_INACTIVITY_GROUP));
    config.SetValue("TerminalEffects", checked(IDC_USER_EFFECTS) ? "0xFFFFFFFF" : "0", checked(IDC_USER_EFFECTS_GROUP));
    return true;
}

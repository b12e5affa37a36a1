/*
 * Moves the attributes for replacement, schedule, effects and shadowing between the wizard's
 * configuration and a page of check boxes and one list. OnSetActive loads the controls,
 * UpdateControls locks those whose value comes from a group, and StoreSettings writes everything
 * back when the page is left with Back. Between loading and storing the edits live only in the
 * controls, except for "Replaceable", which is also written on each click, and the schedule's
 * events, which have a dialog of their own. Each method that uses m_pConfig checks it for null
 * first.
 */
#include "TermPropWizardTerminalOptions.h"

#include "ComboSearch.h"
#include "DlgTemplateBuilder.h"
#include "EventSchedule.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "ScheduledTerminalEventData.h"
#include "TerminalConfiguration.h"
#include "TerminalWizardIds.h"
#include "TerminalWizardValues.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

CTermPropWizardTerminalOptions::CTermPropWizardTerminalOptions(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_TERMINAL_OPTIONS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardTerminalOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    // Boxes and labels with the id -1 are not looked up by this page, so they need no number of
    // their own. There are four "Group Setting" boxes for six attributes: status messages follow
    // the box for effects, and interactive shadowing follows the one for shadowing.
    builder.AddGroupBox("Terminal Replacement", 0, QRect(7, 0, 303, 24), IDC_REPLACEMENT_BOX);
    builder.AddButton("Allow replacement at terminal if off line", BS_AUTOCHECKBOX, QRect(14, 10, 200, 10), IDC_REPLACEABLE);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(236, 10, 70, 10), IDC_REPLACEABLE_GROUP);
    builder.AddGroupBox("Terminal Schedule", 0, QRect(7, 26, 303, 26), -1);
    builder.AddButton("Set Schedule", BS_AUTOCHECKBOX, QRect(14, 37, 80, 10), IDC_SET_SCHEDULE);
    builder.AddButton("Schedule", 0, QRect(100, 35, 60, 14), IDC_SCHEDULE);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(236, 37, 70, 10), IDC_SCHEDULE_GROUP);
    builder.AddGroupBox("Terminal Effects", 0, QRect(7, 54, 303, 36), IDC_EFFECTS_BOX);
    builder.AddButton("Enable Terminal Effects", BS_AUTOCHECKBOX, QRect(14, 64, 200, 10), IDC_EFFECTS);
    builder.AddButton("Show terminal status messages", BS_AUTOCHECKBOX, QRect(14, 76, 200, 10), IDC_STATUS_MESSAGES);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(236, 64, 70, 10), IDC_EFFECTS_GROUP);
    builder.AddGroupBox("Shadowing", 0, QRect(7, 92, 303, 44), -1);
    builder.AddStatic("Allow terminal to be shadowed", 0, QRect(14, 104, 110, 8), -1);
    builder.AddComboBox(0, QRect(128, 102, 70, 60), IDC_ALLOW_SHADOW);
    builder.AddButton("Allow Interactive Shadow", BS_AUTOCHECKBOX, QRect(14, 120, 200, 10), IDC_INTERACTIVE_SHADOW);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(236, 104, 70, 10), IDC_SHADOW_GROUP);
}

void CTermPropWizardTerminalOptions::OnInitDialog()
{
    // These entries are the stored values themselves: StoreSettings writes the chosen text
    // unchanged into "AllowShadow". Rewording an entry would therefore change the data.
    Item<QComboBox>(IDC_ALLOW_SHADOW)->addItems({"NO", "ASK", "WARN", "YES"});
    // Only this box gets a handler that writes to the configuration. The other clicks wired to
    // UpdateControls just refresh the enabled states, and their values wait for StoreSettings.
    Handle(Item<QCheckBox>(IDC_REPLACEABLE), &QCheckBox::clicked, [this] { OnReplaceableChange(); });
    Handle(Item<QCheckBox>(IDC_REPLACEABLE_GROUP), &QCheckBox::clicked, [this] { UpdateControls(); });
    Handle(Item<QCheckBox>(IDC_SET_SCHEDULE), &QCheckBox::clicked, [this] { UpdateControls(); });
    Handle(Item<QPushButton>(IDC_SCHEDULE), &QPushButton::clicked, [this] { OnSchedule(); });
}

void CTermPropWizardTerminalOptions::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    LoadGroupSetting(*Item<QCheckBox>(IDC_REPLACEABLE_GROUP), config, "Replaceable");
    Item<QCheckBox>(IDC_REPLACEABLE)->setChecked(config.GetValue("Replaceable") == "YES");
    LoadGroupSetting(*Item<QCheckBox>(IDC_SHADOW_GROUP), config, "AllowShadow");
    auto* shadow = Item<QComboBox>(IDC_ALLOW_SHADOW);
    // Drops the choice of an earlier visit before the stored value is looked up. If the list ends
    // up without a choice, StoreSettings writes "NO".
    shadow->setCurrentIndex(-1);
    SelectString(*shadow, -1, config.GetValue("AllowShadow"));
    Item<QCheckBox>(IDC_INTERACTIVE_SHADOW)->setChecked(config.GetValue("AllowInteractiveShadow") == "YES");
    Item<QCheckBox>(IDC_SET_SCHEDULE)->setChecked(config.GetValue("Schedule") == "YES");
    LoadGroupSetting(*Item<QCheckBox>(IDC_SCHEDULE_GROUP), config, "Schedule");
    // The attribute is hexadecimal text and the box shows only whether it is non-zero:
    // "0xFFFFFFFF" checks it, "0" or an empty text clears it.
    Item<QCheckBox>(IDC_EFFECTS)->setChecked(IsHexNonZero(config.GetValue("TerminalEffects")));
    LoadGroupSetting(*Item<QCheckBox>(IDC_EFFECTS_GROUP), config, "TerminalEffects");
    // Below server version 8 this attribute is neither read here nor written in StoreSettings;
    // both conditions must stay alike.
    if (ServerVersion() >= 8)
        Item<QCheckBox>(IDC_STATUS_MESSAGES)->setChecked(config.GetValue("ShowStatusMessages") == "YES");
    UpdateControls();
}

void CTermPropWizardTerminalOptions::UpdateControls()
{
    // Stands before the null check because the finish button is refreshed even when there is no
    // configuration.
    UpdateWizardFinishButton(*this, m_pConfig);
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    ShowGroupSetting(*Item<QCheckBox>(IDC_REPLACEABLE_GROUP), config, "Replaceable");
    ShowGroupSetting(*Item<QCheckBox>(IDC_SHADOW_GROUP), config, "AllowShadow");
    ShowGroupSetting(*Item<QCheckBox>(IDC_SCHEDULE_GROUP), config, "Schedule");
    ShowGroupSetting(*Item<QCheckBox>(IDC_EFFECTS_GROUP), config, "TerminalEffects");
    Item<QCheckBox>(IDC_REPLACEABLE)->setEnabled(IsOwnSetting(config, "Replaceable"));
    Item<QComboBox>(IDC_ALLOW_SHADOW)->setEnabled(IsOwnSetting(config, "AllowShadow"));
    Item<QCheckBox>(IDC_INTERACTIVE_SHADOW)->setEnabled(IsOwnSetting(config, "AllowInteractiveShadow"));
    // The Schedule button needs two things: the attribute must not be inherited, and "Set
    // Schedule" must be checked. The second is read from the control, not from the configuration,
    // so a click takes effect before anything is stored.
    const bool ownSchedule = IsOwnSetting(config, "Schedule");
    Item<QCheckBox>(IDC_SET_SCHEDULE)->setEnabled(ownSchedule);
    Item<QPushButton>(IDC_SCHEDULE)->setEnabled(ownSchedule && Item<QCheckBox>(IDC_SET_SCHEDULE)->isChecked());
    const bool ownEffects = IsOwnSetting(config, "TerminalEffects");
    Item<QCheckBox>(IDC_EFFECTS)->setEnabled(ownEffects);
    Item<QCheckBox>(IDC_STATUS_MESSAGES)->setEnabled(ownEffects);
}

void CTermPropWizardTerminalOptions::OnReplaceableChange()
{
    // Written at the click, with the current state of its group box, and before UpdateControls,
    // which reads the same configuration.
    if (m_pConfig)
        m_pConfig->SetValue("Replaceable", YesNo(Item<QCheckBox>(IDC_REPLACEABLE)->isChecked()),
                            Item<QCheckBox>(IDC_REPLACEABLE_GROUP)->isChecked());
    UpdateControls();
}

void CTermPropWizardTerminalOptions::OnSchedule()
{
    // The cast gives null both for a missing configuration and for one that is not a terminal's,
    // so in either case no dialog opens.
    auto* terminal = dynamic_cast<CTerminalConfiguration*>(m_pConfig);
    if (!terminal) return;
    CEventSchedule schedule(GetWindow());
    schedule.Server = Server();
    // The dialog works on the address of the terminal's own schedule, which has to stay alive
    // until DoModal returns. StoreSettings does not touch these events; it writes only the YES or
    // NO of "Schedule".
    schedule.Configuration = &terminal->Schedule;
    CScheduledTerminalEventData::GetEventTypes(schedule.Templates, terminal->GetId(), terminal->Kind);
    schedule.DoModal();
}

bool CTermPropWizardTerminalOptions::StoreSettings()
{
    // Nothing to store counts as success, so OnWizardBack is not held up by a missing
    // configuration.
    if (!m_pConfig) return true;
    return StoreKeepingConnection([this] {
        CNodeConfiguration& config = *m_pConfig;
        const auto checked = [this](int id) { return Item<QCheckBox>(id)->isChecked(); };
        config.SetValue("Replaceable", YesNo(checked(IDC_REPLACEABLE)), checked(IDC_REPLACEABLE_GROUP));
        auto* shadow = Item<QComboBox>(IDC_ALLOW_SHADOW);
        const bool shadowGroup = checked(IDC_SHADOW_GROUP);
        // An index below 0 means that no entry is chosen, and "NO" is stored instead of an empty
        // text.
        config.SetValue("AllowShadow", shadow->currentIndex() < 0 ? "NO" : FromQ(shadow->currentText()), shadowGroup);
        // Takes the same group flag as "AllowShadow", as the two share one "Group Setting" box.
        config.SetValue("AllowInteractiveShadow", YesNo(checked(IDC_INTERACTIVE_SHADOW)), shadowGroup);
        config.SetValue("Schedule", YesNo(checked(IDC_SET_SCHEDULE)), checked(IDC_SCHEDULE_GROUP));
        const bool effectsGroup = checked(IDC_EFFECTS_GROUP);
        // Checked sets all 32 bits, unchecked stores "0". IsHexNonZero accepts the 0x prefix, so
        // both texts read back as the state they came from.
        config.SetValue("TerminalEffects", checked(IDC_EFFECTS) ? "0xFFFFFFFF" : "0", effectsGroup);
        if (ServerVersion() >= 8)
            config.SetValue("ShowStatusMessages", YesNo(checked(IDC_STATUS_MESSAGES)), effectsGroup);
    });
}

int CTermPropWizardTerminalOptions::OnWizardBack()
{
    // By the MFC convention -1 keeps the wizard on this page and 0 goes to the previous one. A
    // group skips straight back to the name page.
    if (!StoreSettings()) return -1;
    return IsGroup() ? IDD_NAME : 0;
}

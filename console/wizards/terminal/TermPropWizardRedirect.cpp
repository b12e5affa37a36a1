/*
 * Shows a set of checkboxes that stand for YES/NO attributes and for bits of one hexadecimal
 * experience mask in the node configuration. OnSetActive sets the group boxes first, then
 * LoadSettings fills the other boxes and UpdateControls enables those the node may change. A click
 * on a group box runs the last two again. The kSwitches table drives loading, enabling and
 * storing, and m_experience carries the loaded mask from LoadSettings to StoreSettings.
 */
#include "TermPropWizardRedirect.h"

#include "Atoi.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "TerminalWizardIds.h"
#include "TerminalWizardValues.h"
#include "WizardFinishButton.h"

#include <QCheckBox>

#include <cstdio>
#include <utility>

namespace {

// The switches and the "Group Setting" box that gives each its group flag.
struct Switch
{
    int box;
    const char* attribute;
    // Several switches share one group box, so all switches of that box are stored with the same
    // flag.
    int groupBox;
};
// The row order matters: StoreSettings writes rows 0 to 6, then the experience mask, then rows 7
// and 8. Moving a row changes when it is written, and an added row is stored only if the loop
// bounds there are changed too.
constexpr Switch kSwitches[] = {{IDC_REDIRECT_DRIVES, "RedirectDrives", IDC_REDIRECT_GROUP},
                                {IDC_REDIRECT_PRINTERS, "RedirectPrinters", IDC_REDIRECT_GROUP},
                                {IDC_REDIRECT_COM_PORTS, "RedirectCOMPorts", IDC_REDIRECT_GROUP},
                                {IDC_REDIRECT_SMART_CARDS, "RedirectSmartCards", IDC_REDIRECT_GROUP},
                                {IDC_REDIRECT_SOUND, "RedirectSound", IDC_REDIRECT_GROUP},
                                {IDC_ALLOW_CLIENT_CLOSE, "AllowClientClose", IDC_CLIENT_CONTROL_GROUP},
                                {IDC_ALLOW_CLIENT_SIZING, "AllowClientSizing", IDC_CLIENT_CONTROL_GROUP},
                                {IDC_MULTIPLE_WINDOWS, "UseMultipleWindows", IDC_CLIENT_CONTROL_GROUP},
                                {IDC_MAINTAIN_MONITOR, "MaintainMonitorConnection", IDC_CLIENT_CONTROL_GROUP}};

// Each experience box switches its bit off when unchecked.
constexpr std::pair<int, uint32_t> kExperience[] = {
    {IDC_SHOW_BACKGROUND, 1}, {IDC_SHOW_DRAGGING, 2}, {IDC_SHOW_ANIMATIONS, 4}, {IDC_SHOW_THEMES, 8}};

}  // namespace

CTermPropWizardRedirect::CTermPropWizardRedirect(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_REDIRECT, headerTitle, headerSubTitle)
{
}

void CTermPropWizardRedirect::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Redirect Local Resources", 0, QRect(7, 0, 136, 86), -1);
    builder.AddButton("Redirect Drives", BS_AUTOCHECKBOX, QRect(14, 11, 124, 10), IDC_REDIRECT_DRIVES);
    builder.AddButton("Redirect Printers", BS_AUTOCHECKBOX, QRect(14, 23, 124, 10), IDC_REDIRECT_PRINTERS);
    builder.AddButton("Redirect Serial Ports", BS_AUTOCHECKBOX, QRect(14, 35, 124, 10), IDC_REDIRECT_COM_PORTS);
    builder.AddButton("Redirect Smart Cards", BS_AUTOCHECKBOX, QRect(14, 47, 124, 10), IDC_REDIRECT_SMART_CARDS);
    builder.AddButton("Redirect Sound", BS_AUTOCHECKBOX, QRect(14, 59, 124, 10), IDC_REDIRECT_SOUND);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(14, 73, 124, 10), IDC_REDIRECT_GROUP);
    builder.AddGroupBox("Client Control Settings", 0, QRect(148, 0, 162, 86), -1);
    builder.AddButton("Allow client to be closed", BS_AUTOCHECKBOX, QRect(155, 11, 152, 10), IDC_ALLOW_CLIENT_CLOSE);
    builder.AddButton("Allow client to be sized", BS_AUTOCHECKBOX, QRect(155, 23, 152, 10), IDC_ALLOW_CLIENT_SIZING);
    builder.AddButton("Always maintain monitor connection", BS_AUTOCHECKBOX, QRect(155, 35, 152, 10), IDC_MAINTAIN_MONITOR);
    builder.AddButton("Show groups as separate windows", BS_AUTOCHECKBOX, QRect(155, 47, 152, 10), IDC_MULTIPLE_WINDOWS);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(155, 73, 124, 10), IDC_CLIENT_CONTROL_GROUP);
    builder.AddGroupBox("Experience Settings", 0, QRect(7, 90, 303, 48), -1);
    builder.AddButton("Show desktop background", BS_AUTOCHECKBOX, QRect(14, 101, 140, 10), IDC_SHOW_BACKGROUND);
    builder.AddButton("Show window contents while dragging", BS_AUTOCHECKBOX, QRect(14, 113, 150, 10), IDC_SHOW_DRAGGING);
    builder.AddButton("Show menu / window animations", BS_AUTOCHECKBOX, QRect(170, 101, 136, 10), IDC_SHOW_ANIMATIONS);
    builder.AddButton("Show themes", BS_AUTOCHECKBOX, QRect(170, 113, 136, 10), IDC_SHOW_THEMES);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(14, 125, 124, 10), IDC_EXPERIENCE_GROUP);
}

void CTermPropWizardRedirect::OnInitDialog()
{
    // The clicked signal is not raised by setChecked, so filling the boxes in code does not start
    // this handler.
    for (int id : {IDC_REDIRECT_GROUP, IDC_CLIENT_CONTROL_GROUP, IDC_EXPERIENCE_GROUP})
        Handle(Item<QCheckBox>(id), &QCheckBox::clicked, [this] {
            LoadSettings();
            UpdateControls();
        });
}

void CTermPropWizardRedirect::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    LoadGroupSetting(*Item<QCheckBox>(IDC_REDIRECT_GROUP), config, "RedirectCOMPorts");
    LoadGroupSetting(*Item<QCheckBox>(IDC_CLIENT_CONTROL_GROUP), config, "AllowClientClose");
    LoadGroupSetting(*Item<QCheckBox>(IDC_EXPERIENCE_GROUP), config, "ExperienceSetting");
    // A terminal group's box shows for its own value; the redirect box is shown by the drives.
    ShowGroupSetting(*Item<QCheckBox>(IDC_REDIRECT_GROUP), config, "RedirectDrives");
    ShowGroupSetting(*Item<QCheckBox>(IDC_CLIENT_CONTROL_GROUP), config, "AllowClientClose");
    ShowGroupSetting(*Item<QCheckBox>(IDC_EXPERIENCE_GROUP), config, "ExperienceSetting");
    // Runs after the ShowGroupSetting calls so that hiding has the last word. A hidden group box
    // keeps its checked state, and StoreSettings still reads it as the flag.
    if (Kind() != KIND_TERMINAL_GROUP)
        for (int id : {IDC_REDIRECT_GROUP, IDC_CLIENT_CONTROL_GROUP, IDC_EXPERIENCE_GROUP}) Item<QCheckBox>(id)->hide();
    LoadSettings();
    UpdateControls();
}

// Needs m_pConfig to be set. A switch is checked only for the exact value YES, so an empty value
// shows as unchecked.
void CTermPropWizardRedirect::LoadSettings()
{
    for (const Switch& setting : kSwitches)
        Item<QCheckBox>(setting.box)->setChecked(m_pConfig->GetValue(setting.attribute) == "YES");
    m_experience = ParseExperienceSetting(m_pConfig->GetValue("ExperienceSetting"));
    // The sense is inverted, as a set bit means the effect is off. A mask of 5 (1 + 4) unchecks
    // background and animations and checks dragging and themes.
    for (const auto& [box, bit] : kExperience) Item<QCheckBox>(box)->setChecked((m_experience & bit) == 0);
}

// Switches whose value is not the node's own stay visible but disabled, so the user can read the
// value in force without changing it.
void CTermPropWizardRedirect::UpdateControls()
{
    for (const Switch& setting : kSwitches) {
        auto* box = Item<QCheckBox>(setting.box);
        box->show();
        box->setEnabled(IsOwnSetting(*m_pConfig, setting.attribute));
    }
    const bool ownExperience = IsOwnSetting(*m_pConfig, "ExperienceSetting");
    for (const auto& [box, bit] : kExperience) {
        Item<QCheckBox>(box)->show();
        Item<QCheckBox>(box)->setEnabled(ownExperience);
    }
    UpdateWizardFinishButton(*this, m_pConfig);
}

bool CTermPropWizardRedirect::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    // The attribute and its group flag go in one call, the flag taken from the group box named in
    // the table row.
    const auto write = [this](const Switch& setting) {
        m_pConfig->SetValue(setting.attribute, Item<QCheckBox>(setting.box)->isChecked() ? "YES" : "NO",
                            Item<QCheckBox>(setting.groupBox)->isChecked());
    };
    for (int i = 0; i < 7; ++i) write(kSwitches[i]);
    // Clears the four bits that have boxes and keeps the others. With 0x93 loaded, 0x90 remains;
    // if background, animations and themes are checked and dragging is not, bit 2 is added and the
    // result is 0x92.
    uint32_t experience = m_experience & ~uint32_t(0xF);
    for (const auto& [box, bit] : kExperience)
        if (!Item<QCheckBox>(box)->isChecked()) experience |= bit;
    char text[16];
    // Written as bare hexadecimal digits without a prefix, so 0x92 becomes "92". A 32-bit value
    // needs at most eight digits and the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "%x", experience);
    m_pConfig->SetValue("ExperienceSetting", text, Item<QCheckBox>(IDC_EXPERIENCE_GROUP)->isChecked());
    for (int i = 7; i < 9; ++i) write(kSwitches[i]);
    return true;
}

// Settings are stored when going back as well. With server version 8 or later and NumberOfMonitors
// "2" the result is IDD_LOGIN; with "1", or an older server, it is 0 and no particular page is
// named.
int CTermPropWizardRedirect::OnWizardBack()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    return ServerVersion() >= 8 && Atoi(m_pConfig->GetValue("NumberOfMonitors")) > 1 ? IDD_LOGIN : 0;
}

/*
 * Offers four monitoring numbers for a terminal, set through a preset radio or by hand. The
 * numbers live in the spins: LoadValues puts the configuration's values there, DetectPreset reads
 * them to decide which radio is checked, and StoreSettings writes them out with the group flag.
 * Activation and the user's choices end in UpdateControls, which refreshes m_bCustom and with it
 * opens or closes the edits. OnInitDialog has to bind spins to edits before values are loaded,
 * because the delay text follows the edits.
 */
#include "TermPropWizardMonitor.h"

#include "Atoi.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "SpinButtonCtrl.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <array>

namespace {

// One row of the page: a configuration attribute, the ids of its edit and spin, and the spin's
// lowest value.
struct Setting
{
    const char* attribute;
    int edit;
    int spin;
    int lower;
};
// Interval, timeout, retry, multiplier.
constexpr std::array<Setting, 4> kSettings = {{{"MonitorInterval", IDC_MONITOR_INTERVAL, IDC_INTERVAL_SPIN, 0},
                                               {"PingTimeout", IDC_MONITOR_TIMEOUT, IDC_TIMEOUT_SPIN, 1},
                                               {"PingRetry", IDC_MONITOR_RETRY, IDC_RETRY_SPIN, 0},
                                               {"EnforcePrimaryRetries", IDC_PRIMARY_MULTIPLIER, IDC_MULTIPLIER_SPIN, 0}}};
constexpr int kUpper = 300;

struct Preset
{
    int radio;
    // Same order as kSettings, since DetectPreset and OnPreset pair the two arrays by index.
    std::array<int, 4> values;
};
// Interval times multiplier is 30 in each preset (5 * 6, 10 * 3, 15 * 2), so they share a Primary
// Up Delay of 30 seconds.
constexpr std::array<Preset, 3> kPresets = {{{IDC_FAST, {5, 1, 3, 6}}, {IDC_MEDIUM, {10, 2, 3, 3}}, {IDC_SLOW, {15, 2, 3, 2}}}};
constexpr int kRadios[] = {IDC_FAST, IDC_MEDIUM, IDC_SLOW, IDC_CUSTOM};

}  // namespace

CTermPropWizardMonitor::CTermPropWizardMonitor(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_MONITOR, headerTitle, headerSubTitle)
{
}

void CTermPropWizardMonitor::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddGroupBox("Monitor Interval", 0, QRect(7, 0, 80, 76), IDC_PRESET_BOX);
    builder.AddButton("Fast", BS_AUTORADIOBUTTON, QRect(14, 13, 60, 10), IDC_FAST);
    builder.AddButton("Medium", BS_AUTORADIOBUTTON, QRect(14, 28, 60, 10), IDC_MEDIUM);
    builder.AddButton("Slow", BS_AUTORADIOBUTTON, QRect(14, 43, 60, 10), IDC_SLOW);
    builder.AddButton("Custom", BS_AUTORADIOBUTTON, QRect(14, 58, 60, 10), IDC_CUSTOM);
    // Paired with kSettings by index, so a reordering has to touch both.
    const char* labels[] = {"Monitor Interval", "Monitor Timeout", "Monitor Retry", "Primary Up Delay Multiplier"};
    for (size_t i = 0; i < kSettings.size(); ++i) {
        const int y = 4 + int(i) * 18;
        builder.AddStatic(labels[i], 0, QRect(96, y + 2, 110, 8), -1);
        auto* edit = static_cast<QLineEdit*>(builder.AddItem(kEditClass, WS_CHILD | WS_VISIBLE, QRect(210, y, 34, 12), kSettings[i].edit));
        AcceptDigitsOnly(*edit);
        builder.AddControl<CSpinButtonCtrl>(QRect(244, y, 10, 12), kSettings[i].spin)->show();
    }
    builder.AddStatic("Primary Up Delay", 0, QRect(96, 80, 110, 8), -1);
    builder.AddStatic("", 0, QRect(210, 80, 90, 8), IDC_PRIMARY_DELAY);
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(7, 84, 80, 10), IDC_MONITOR_GROUP);
}

CSpinButtonCtrl* CTermPropWizardMonitor::Spin(int id) const { return Item<CSpinButtonCtrl>(id); }

void CTermPropWizardMonitor::OnInitDialog()
{
    for (const Setting& setting : kSettings) {
        CSpinButtonCtrl* spin = Spin(setting.spin);
        auto* edit = Item<QLineEdit>(setting.edit);
        spin->SetBuddy(edit);
        spin->SetRange32(setting.lower, kUpper);
        // A value left out of range comes back into it.
        Handle(edit, &QLineEdit::editingFinished, [spin] { spin->SetPos32(spin->GetPos32()); });
    }
    // clicked comes from the user and not from setChecked, so DetectPreset can check a radio
    // without running OnPreset or OnCustom.
    for (const Preset& preset : kPresets)
        Handle(Item<QRadioButton>(preset.radio), &QRadioButton::clicked, [this, radio = preset.radio] { OnPreset(radio); });
    Handle(Item<QRadioButton>(IDC_CUSTOM), &QRadioButton::clicked, [this] { OnCustom(); });
    Handle(Item<QCheckBox>(IDC_MONITOR_GROUP), &QCheckBox::clicked, [this] { OnGroupSetting(); });
    // textChanged also fires when code changes the text, so the delay follows presets and loaded
    // values as well as typing.
    Handle(Item<QLineEdit>(IDC_MONITOR_INTERVAL), &QLineEdit::textChanged, [this] { ShowPrimaryDelay(); });
    Handle(Item<QLineEdit>(IDC_PRIMARY_MULTIPLIER), &QLineEdit::textChanged, [this] { ShowPrimaryDelay(); });
}

void CTermPropWizardMonitor::LoadValues()
{
    for (const Setting& setting : kSettings) Spin(setting.spin)->SetPos32(Atoi(m_pConfig->GetValue(setting.attribute)));
}

void CTermPropWizardMonitor::OnSetActive()
{
    if (!m_pConfig) return;
    LoadGroupSetting(*Item<QCheckBox>(IDC_MONITOR_GROUP), *m_pConfig, "MonitorInterval");
    LoadValues();
    // Cleared so that DetectPreset judges the loaded values instead of keeping Custom from an
    // earlier visit.
    m_bCustom = false;
    UpdateControls();
}

// Compares the four spins with each preset as a whole: 10, 2, 3, 3 checks Medium, while 10, 2, 3,
// 4 matches none and checks Custom. A set m_bCustom ends it at once and leaves the radios alone,
// so Custom holds even while the numbers equal a preset's.
bool CTermPropWizardMonitor::DetectPreset()
{
    if (m_bCustom) return true;
    std::array<int, 4> values{};
    for (size_t i = 0; i < kSettings.size(); ++i) values[i] = Spin(kSettings[i].spin)->GetPos32();
    for (const Preset& preset : kPresets)
        if (preset.values == values) {
            Item<QRadioButton>(preset.radio)->setChecked(true);
            return false;
        }
    Item<QRadioButton>(IDC_CUSTOM)->setChecked(true);
    return true;
}

void CTermPropWizardMonitor::UpdateControls()
{
    if (!m_pConfig) return;
    ShowGroupSetting(*Item<QCheckBox>(IDC_MONITOR_GROUP), *m_pConfig, "MonitorInterval");
    m_bCustom = DetectPreset();
    const bool own = IsOwnSetting(*m_pConfig, "MonitorInterval");
    for (int radio : kRadios) Item<QRadioButton>(radio)->setEnabled(own);
    for (const Setting& setting : kSettings) {
        // Editing needs both: a setting that is the node's own, and Custom.
        Item<QLineEdit>(setting.edit)->setEnabled(own && m_bCustom);
        Spin(setting.spin)->setEnabled(own && m_bCustom);
    }
    UpdateLastPageFinishButton(*this, m_pConfig);
}

void CTermPropWizardMonitor::OnPreset(int radio)
{
    for (const Preset& preset : kPresets)
        if (preset.radio == radio)
            for (size_t i = 0; i < kSettings.size(); ++i) Spin(kSettings[i].spin)->SetPos32(preset.values[i]);
    // Has to be cleared before UpdateControls, or DetectPreset would return true and leave the
    // edits open.
    m_bCustom = false;
    UpdateControls();
}

void CTermPropWizardMonitor::OnCustom()
{
    Item<QRadioButton>(IDC_CUSTOM)->setChecked(true);
    // Set before UpdateControls: the numbers may still match a preset, and DetectPreset would then
    // check that radio again.
    m_bCustom = true;
    UpdateControls();
}

void CTermPropWizardMonitor::OnGroupSetting()
{
    if (!m_pConfig) return;
    LoadValues();
    UpdateControls();
}

void CTermPropWizardMonitor::ShowPrimaryDelay()
{
    // An interval of 10 with a multiplier of 3 shows 30 Seconds. The first factor is widened so
    // that the product is formed in 64 bits.
    const int64_t delay = int64_t(Spin(IDC_INTERVAL_SPIN)->GetPos32()) * Spin(IDC_MULTIPLIER_SPIN)->GetPos32();
    Item<QLabel>(IDC_PRIMARY_DELAY)->setText(QString("%1 Seconds").arg(delay));
}

bool CTermPropWizardMonitor::StoreSettings()
{
    if (!m_pConfig) return true;
    // The one box supplies the group flag for the four attributes.
    const bool group = Item<QCheckBox>(IDC_MONITOR_GROUP)->isChecked();
    for (const Setting& setting : kSettings) {
        CSpinButtonCtrl* spin = Spin(setting.spin);
        // Stored as a number in the spin's range, whatever the edit held.
        spin->SetPos32(spin->GetPos32());
        m_pConfig->SetValue(setting.attribute, Item<QLineEdit>(setting.edit)->text().toStdString(), group);
    }
    return true;
}

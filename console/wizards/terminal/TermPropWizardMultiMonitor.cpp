/*
 * Lets the user choose two to five monitors, a video mode for each with one shared colour depth,
 * and the port that feeds each. Refresh redraws the page from the configuration and the checked
 * count, while list choices go through FillMonitor, which narrows the lists to modes in
 * m_videoModes. Count and modes reach the configuration in StoreSettings; a port choice is written
 * at once, because Refresh reads the mapping back from there. m_bChanged gathers changes since
 * activation and keeps Finish disabled.
 */
#include "TermPropWizardMultiMonitor.h"

#include "Atoi.h"
#include "ComboFill.h"
#include "DlgTemplateBuilder.h"
#include "GroupSetting.h"
#include "NodeConfiguration.h"
#include "QtColors.h"
#include "StringEx.h"
#include "TermPropWizardMainMenuOptions.h"
#include "TerminalWizardIds.h"
#include "TerminalWizardValues.h"
#include "UserPrompts.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Index i stands for i + 2 monitors; CheckedCount, Refresh and OnSetActive count on that offset.
constexpr std::array<int, 4> kCountRadios = {IDC_MONITORS_2, IDC_MONITORS_3, IDC_MONITORS_4, IDC_MONITORS_5};
// Tables, because these ids don't run in sequence; the label and port ids do and are reached by
// adding the monitor number.
constexpr std::array<int, 5> kResolutionLists = {1516, 1483, 1486, 1488, 1491};
constexpr std::array<int, 5> kRefreshLists = {1518, 1485, 1487, 1489, 1492};

int Label(int monitor) { return IDC_MONITOR_LABEL_1 + monitor - 1; }
int Resolution(int monitor) { return kResolutionLists[size_t(monitor - 1)]; }
int RefreshList(int monitor) { return kRefreshLists[size_t(monitor - 1)]; }
int Port(int monitor) { return IDC_VIDEO_PORT_1 + monitor - 1; }

}  // namespace

CTermPropWizardMultiMonitor::CTermPropWizardMultiMonitor(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_MULTI_MONITOR, headerTitle, headerSubTitle)
{
    m_videoModes.m_nDrop8Bit = 1;
}

void CTermPropWizardMultiMonitor::BuildControls(CDlgTemplateBuilder& builder)
{
    builder.AddStatic("Number of Monitors", 0, QRect(7, 3, 70, 8), -1);
    for (size_t i = 0; i < kCountRadios.size(); ++i)
        builder.AddButton(std::to_string(i + 2), BS_AUTORADIOBUTTON, QRect(80 + int(i) * 28, 2, 24, 10), kCountRadios[i]);
    builder.AddGroupBox("Monitor Video Modes", 0, QRect(7, 15, 303, 113), IDC_MONITOR_MODES_BOX);
    builder.AddStatic("Color Depth", 0, QRect(17, 28, 45, 8), -1);
    builder.AddComboBox(0, QRect(64, 26, 90, 80), IDC_COLOR_DEPTH);
    builder.AddStatic("Resolution", 0, QRect(64, 43, 80, 8), -1);
    builder.AddStatic("Refresh Rate", 0, QRect(158, 43, 60, 8), IDC_REFRESH_CAPTION);
    builder.AddStatic("Video Port", 0, QRect(232, 43, 50, 8), IDC_VIDEO_PORT_CAPTION);
    for (int monitor = 1; monitor <= 5; ++monitor) {
        const int y = 54 + (monitor - 1) * 14;
        builder.AddStatic("Monitor " + std::to_string(monitor), 0, QRect(17, y + 2, 45, 8), Label(monitor));
        builder.AddComboBox(0, QRect(64, y, 90, 80), Resolution(monitor));
        builder.AddComboBox(0, QRect(158, y, 70, 80), RefreshList(monitor));
        builder.AddComboBox(0, QRect(232, y, 40, 80), Port(monitor));
    }
    builder.AddButton("Group Setting", BS_AUTOCHECKBOX, QRect(7, 133, 80, 10), IDC_MAIN_MENU_GROUP);
    builder.AddButton("Main Menu Options", 0, QRect(200, 131, 110, 14), IDC_MAIN_MENU_OPTIONS);
}

void CTermPropWizardMultiMonitor::OnInitDialog()
{
    if (m_pConfig) {
        m_videoModes.SetServer(m_pConfig->GetServer());
        m_videoModes.m_strModel = m_pConfig->GetModel();
        // Taken once when the dialog opens; Refresh compares the count with it to notice a change.
        m_nInitialMonitors = Atoi(m_pConfig->GetValue("NumberOfMonitors"));
    }
    for (int id : kCountRadios) Handle(Item<QRadioButton>(id), &QRadioButton::clicked, [this] { Refresh(); });
    // activated reports a choice by the user and not a change made by code, so refilling a list
    // doesn't come back into these handlers.
    Handle(Item<QComboBox>(IDC_COLOR_DEPTH), &QComboBox::activated, [this] { OnColorDepth(); });
    for (int monitor = 1; monitor <= 5; ++monitor) {
        Handle(Item<QComboBox>(Resolution(monitor)), &QComboBox::activated, [this, monitor] { OnModeChange(monitor); });
        Handle(Item<QComboBox>(RefreshList(monitor)), &QComboBox::activated, [this, monitor] { OnModeChange(monitor); });
        Handle(Item<QComboBox>(Port(monitor)), &QComboBox::activated, [this, monitor] { OnVideoPort(monitor); });
    }
    Handle(Item<QPushButton>(IDC_MAIN_MENU_OPTIONS), &QPushButton::clicked, [this] { OnMainMenuOptions(); });
}

void CTermPropWizardMultiMonitor::OnSetActive()
{
    if (!m_pConfig) return;
    // A visit starts unchanged; Refresh sets the flag again if the count still differs from
    // m_nInitialMonitors.
    m_bChanged = false;
    // IsPersonalComputer reads the model, so it has to be current before the refresh lists are
    // shown or hidden.
    m_videoModes.m_strModel = m_pConfig->GetModel();
    Item<QLabel>(IDC_REFRESH_CAPTION)->setVisible(!IsPersonalComputer());
    for (int monitor = 1; monitor <= 5; ++monitor) Item<QComboBox>(RefreshList(monitor))->setVisible(!IsPersonalComputer());
    const int stored = Atoi(m_pConfig->GetValue("NumberOfMonitors"));
    // A stored 3 checks the second radio. Values outside 2 to 5 leave the radios as they are.
    if (stored >= 2 && stored <= 5) Item<QRadioButton>(kCountRadios[size_t(stored - 2)])->setChecked(true);
    LoadGroupSetting(*Item<QCheckBox>(IDC_MAIN_MENU_GROUP), *m_pConfig, "ShowMainMenu");
    Refresh();
}

int CTermPropWizardMultiMonitor::CheckedCount() const
{
    for (size_t i = 0; i < kCountRadios.size(); ++i)
        if (Item<QRadioButton>(kCountRadios[i])->isChecked()) return int(i) + 2;
    return 1;
}

// Rebuilds the page in steps that lean on each other: the count is limited to what the model
// takes, the modes are loaded, the lists are filled from the stored modes, then visibility and
// ports follow. m_pConfig must be set.
void CTermPropWizardMultiMonitor::Refresh()
{
    CNodeConfiguration& config = *m_pConfig;
    const bool fromGroup = !IsOwnSetting(config, "NumberOfMonitors");
    const int maximum = ModelMaxMonitors();
    int count = CheckedCount();
    // With a maximum of 3 and five monitors checked, the radio for 3 is checked and count becomes
    // 3.
    if (maximum < count) {
        if (maximum >= 2 && maximum <= 5) Item<QRadioButton>(kCountRadios[size_t(maximum - 2)])->setChecked(true);
        count = maximum;
    }
    // Radio i asks for i + 2 monitors, so a maximum of 3 enables the first two.
    for (size_t i = 0; i < kCountRadios.size(); ++i) Item<QRadioButton>(kCountRadios[i])->setEnabled(maximum > int(i) + 1);
    // This method sets the flag but doesn't clear it, so returning to the first count leaves
    // Finish disabled until the next activation.
    if (count != m_nInitialMonitors) m_bChanged = true;
    m_videoModes.Load();
    for (int monitor = 1; monitor <= 5; ++monitor) {
        // The stored mode comes first, then the first 1024x768 row, then row 0. In an empty table
        // row 0 fails the test below and the lists get blank texts.
        int64_t row = m_videoModes.FindMode(config.GetValue(NumberedAttribute("Monitor", monitor, "_Video")));
        if (row < 0) {
            CTableRowArray rows;
            m_videoModes.FindRowsString("Resolution", "1024x768", rows, 0);
            row = rows.GetCount() > 0 ? rows[0] : 0;
        }
        if (row < m_videoModes.GetRowCount())
            FillMonitor(monitor, m_videoModes.GetResolution(row), m_videoModes.GetColorDepth(row), m_videoModes.GetRefreshRate(row));
        else
            FillMonitor(monitor, "", "", "");
    }
    Item<QComboBox>(IDC_COLOR_DEPTH)->setEnabled(!fromGroup);
    Item<QComboBox>(IDC_COLOR_DEPTH)->show();
    // The shown rows: a checked count of 2 to 5 shows that many, none checked shows none.
    const int shown = CheckedCount() >= 2 ? CheckedCount() : 0;
    for (int monitor = 1; monitor <= 5; ++monitor) {
        const bool visible = monitor <= shown;
        Item<QLabel>(Label(monitor))->setVisible(visible);
        Item<QComboBox>(Resolution(monitor))->setVisible(visible);
        Item<QComboBox>(Resolution(monitor))->setEnabled(!fromGroup);
        Item<QComboBox>(RefreshList(monitor))->setVisible(visible && !IsPersonalComputer());
        Item<QComboBox>(RefreshList(monitor))->setEnabled(!fromGroup);
        Item<QComboBox>(Port(monitor))->setVisible(visible);
    }
    const std::array<int, 5> mapping = ReadPortMapping(config.GetValue("VideoPortMapping"));
    for (int monitor = 1; monitor <= 5; ++monitor) {
        auto* ports = Item<QComboBox>(Port(monitor));
        ports->clear();
        for (int port = 1; port <= count; ++port) ports->addItem(QString::number(port));
        // Ports count from 1 and list indexes from 0. With two monitors, one mapped to port 3
        // gives index 2, which is past the end of the list, so nothing is selected.
        const int index = mapping[size_t(monitor - 1)] - 1;
        ports->setCurrentIndex(index < ports->count() ? index : -1);
    }
    const bool userKind = Kind() == KIND_USER || Kind() == KIND_USER_GROUP;
    const bool menu = userKind || config.GetValue("UseContextKey") == "YES";
    Item<QPushButton>(IDC_MAIN_MENU_OPTIONS)->setVisible(menu);
    Item<QCheckBox>(IDC_MAIN_MENU_GROUP)->setVisible(ShowsGroupSetting());
    UpdateButtons();
}

// True for a group whose ShowMainMenu is its own and which has main-menu settings: a user group
// has them in any case, a terminal group when UseContextKey is YES.
bool CTermPropWizardMultiMonitor::ShowsGroupSetting() const
{
    const bool userKind = Kind() == KIND_USER || Kind() == KIND_USER_GROUP;
    const bool menu = userKind || m_pConfig->GetValue("UseContextKey") == "YES";
    const bool groupKind = Kind() == KIND_TERMINAL_GROUP || Kind() == KIND_USER_GROUP;
    return menu && groupKind && IsOwnSetting(*m_pConfig, "ShowMainMenu");
}

// Narrows in three steps: depths from all modes, resolutions from the modes of one depth, refresh
// rates from the modes of one resolution. The later steps filter by the text FillComboKeeping
// returned, not by the one asked for, so they follow what the earlier list settled on.
void CTermPropWizardMultiMonitor::FillMonitor(int monitor, const std::string& resolution, std::string depth,
                                              const std::string& refresh)
{
    const CVideoMode& modes = m_videoModes;
    std::vector<std::string> texts;
    for (int64_t row = 0; row < modes.GetRowCount(); ++row) texts.push_back(modes.GetColorDepth(row));
    depth = FillComboKeeping(*Item<QComboBox>(IDC_COLOR_DEPTH), texts, depth);
    texts.clear();
    for (int64_t row = 0; row < modes.GetRowCount(); ++row)
        if (EqualNoCase(modes.GetColorDepth(row), depth)) texts.push_back(modes.GetResolution(row));
    const std::string shown = FillComboKeeping(*Item<QComboBox>(Resolution(monitor)), texts, resolution);
    if (IsPersonalComputer()) return;
    texts.clear();
    for (int64_t row = 0; row < modes.GetRowCount(); ++row)
        if (EqualNoCase(modes.GetResolution(row), shown)) texts.push_back(modes.GetRefreshRate(row));
    FillComboKeeping(*Item<QComboBox>(RefreshList(monitor)), texts, refresh);
}

void CTermPropWizardMultiMonitor::FillMonitorFromSelection(int monitor)
{
    // The current texts are read out before FillMonitor rebuilds the lists they come from.
    FillMonitor(monitor, FromQ(Item<QComboBox>(Resolution(monitor))->currentText()),
                FromQ(Item<QComboBox>(IDC_COLOR_DEPTH)->currentText()),
                IsPersonalComputer() ? "" : FromQ(Item<QComboBox>(RefreshList(monitor))->currentText()));
}

void CTermPropWizardMultiMonitor::OnColorDepth()
{
    m_bChanged = true;
    // The depth is shared, so all five monitors need their resolutions filtered again, hidden rows
    // included.
    for (int monitor = 1; monitor <= 5; ++monitor) FillMonitorFromSelection(monitor);
}

void CTermPropWizardMultiMonitor::OnModeChange(int monitor)
{
    m_bChanged = true;
    FillMonitorFromSelection(monitor);
    UpdateButtons();
}

void CTermPropWizardMultiMonitor::OnVideoPort(int monitor)
{
    const int chosen = Atoi(FromQ(Item<QComboBox>(Port(monitor))->currentText()));
    std::array<int, 5> mapping = ReadPortMapping(m_pConfig->GetValue("VideoPortMapping"));
    const auto holder = std::find(mapping.begin(), mapping.end(), chosen);
    // Swapping keeps a port from serving two monitors: from 1, 2, 3, 4, 5, giving monitor 1 port 3
    // yields 3, 2, 1, 4, 5. A port that isn't in the mapping changes nothing, and choosing the
    // present port swaps an entry with itself.
    if (holder != mapping.end()) std::swap(*holder, mapping[size_t(monitor - 1)]);
    m_pConfig->SetValue("VideoPortMapping", PortMappingText(mapping), m_pConfig->GetUseGroupValue("VideoPortMapping"));
    Refresh();
}

void CTermPropWizardMultiMonitor::OnMainMenuOptions()
{
    CTermPropWizardMainMenuOptions dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_pServer = Server();
    dialog.m_nReadOnly = IsOwnSetting(*m_pConfig, "ShowMainMenu") ? 0 : 1;
    dialog.DoModal();
}

// After a change the user gets Back and Next but no Finish and has to go on through the wizard;
// otherwise FinishButtonFlags decides.
void CTermPropWizardMultiMonitor::UpdateButtons()
{
    if (CWizardSheet* sheet = GetParentSheet())
        sheet->SetWizardButtons(m_bChanged ? PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH
                                           : FinishButtonFlags(m_pConfig, PSWIZB_BACK | PSWIZB_NEXT));
}

bool CTermPropWizardMultiMonitor::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    // The monitor count's flag also goes with the modes, so count and modes keep the same source.
    const bool group = config.GetUseGroupValue("NumberOfMonitors");
    config.SetValue("NumberOfMonitors", std::to_string(CheckedCount()), group);
    const std::string depth = FromQ(Item<QComboBox>(IDC_COLOR_DEPTH)->currentText());
    for (int monitor = 1; monitor <= 5; ++monitor) {
        const std::string refresh = IsPersonalComputer() ? "" : FromQ(Item<QComboBox>(RefreshList(monitor))->currentText());
        const int64_t row = m_videoModes.FindModeRow(FromQ(Item<QComboBox>(Resolution(monitor))->currentText()), depth, refresh);
        // An invalid combination is reported and skipped: that monitor keeps its stored mode, the
        // others are still handled and the method still returns true.
        if (row < 0) {
            UserPrompts().MessageBox("This is not a valid video mode", "Invalid Video Mode", MB_OK);
            continue;
        }
        config.SetValue(NumberedAttribute("Monitor", monitor, "_Video"), m_videoModes.GetMode(row), group);
        if (monitor == 1) config.SetValue("VideoMode", m_videoModes.GetMode(row), group);
    }
    // The box imposes the main-menu settings as page 341's does; hidden, it changes nothing.
    if (Item<QCheckBox>(IDC_MAIN_MENU_GROUP)->isVisibleTo(GetWindow())) {
        const bool menuFlag = Item<QCheckBox>(IDC_MAIN_MENU_GROUP)->isChecked();
        for (const char* attribute : {"ShowMainMenu", "ShowVirtualKeyboard", "AllowRestart", "UseTerminalMenuSettings"})
            config.SetUseGroupValue(attribute, menuFlag);
    }
    return true;
}

int CTermPropWizardMultiMonitor::OnWizardBack()
{
    // Stores the choices before the step back; the return value names the page to go to.
    StoreSettings();
    return IDD_SERVER_GROUPS;
}

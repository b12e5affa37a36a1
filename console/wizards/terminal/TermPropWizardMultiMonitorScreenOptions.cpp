/*
 * Edits the options of up to five screens, one row of controls per screen, kept in the
 * configuration as numbered attributes. OnSetActive reloads the rows on entry and works out from
 * the stored rectangles which monitors lie in which screen; UpdateControls then shows the rows in
 * use and disables them when a group governs the values. Next and Back both store before they name
 * the following page. Row i of the table belongs to screen i + 1 throughout.
 */
#include "TermPropWizardMultiMonitorScreenOptions.h"

#include "Atoi.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "QtText.h"
#include "RectEx.h"
#include "ScreenLayoutGeometry.h"
#include "TermPropWizardMultiMonitorPerScreenOptions.h"
#include "TerminalWizardIds.h"
#include "VideoMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace {

// One screen's row: group box, move box, "Main Monitor" caption, main-monitor list, options button.
struct ScreenRow
{
    int box;
    int move;
    int caption;
    int list;
    int options;
};
// Row order is screen order, and the ids stand in the order of the ScreenRow fields: screen 2 is
// kRows[1], whose list is control 1557. The ids within a row are not in sequence, so they cannot
// be computed from the first.
constexpr std::array<ScreenRow, 5> kRows = {{{1546, 1547, 1548, 1551, 1550},
                                             {1552, 1555, 1556, 1557, 1554},
                                             {1558, 1561, 1562, 1563, 1560},
                                             {1564, 1567, 1568, 1569, 1566},
                                             {1570, 1573, 1574, 1575, 1572}}};

}  // namespace

CTermPropWizardMultiMonitorScreenOptions::CTermPropWizardMultiMonitorScreenOptions(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_SCREEN_OPTIONS, headerTitle, headerSubTitle)
{
}

void CTermPropWizardMultiMonitorScreenOptions::BuildControls(CDlgTemplateBuilder& builder)
{
    for (size_t i = 0; i < kRows.size(); ++i) {
        const ScreenRow& row = kRows[i];
        // Rows start 29 units apart and are 27 high, which leaves a gap of 2; the fifth starts at
        // 116 and ends at 143.
        const int y = int(i) * 29;
        builder.AddGroupBox(std::string("Screen ") + char('A' + i) + " Options", 0, QRect(7, y, 303, 27), row.box);
        builder.AddButton("Allow Display Clients to move to/from screen", BS_AUTOCHECKBOX, QRect(12, y + 12, 172, 10), row.move);
        // The caption heads its list on the box's title line: beside it the row has no room.
        builder.AddStatic("Main Monitor", 0, QRect(196, y, 50, 8), row.caption);
        builder.AddComboBox(0, QRect(196, y + 10, 30, 60), row.list);
        builder.AddButton("Selection Options", 0, QRect(232, y + 9, 74, 14), row.options);
    }
}

void CTermPropWizardMultiMonitorScreenOptions::OnInitDialog()
{
    for (size_t i = 0; i < kRows.size(); ++i) {
        const int screen = int(i) + 1;
        // The handler keeps the screen number by value, since the loop's variables are gone by the
        // time a button is clicked.
        Handle(Item<QPushButton>(kRows[i].options), &QPushButton::clicked, [this, screen] { OnSelectionOptions(screen); });
    }
}

void CTermPropWizardMultiMonitorScreenOptions::OnSetActive()
{
    if (!m_pConfig) return;
    const CNodeConfiguration& config = *m_pConfig;
    for (int screen = 1; screen <= 5; ++screen)
        Item<QCheckBox>(kRows[size_t(screen - 1)].move)
            ->setChecked(config.GetValue(NumberedAttribute("Screen", screen, "_AllowGroupMovement")) == "YES");
    // Both counts drive indexes into arrays of five, so a stored 7 is cut to 5. A negative number
    // becomes 0, which leaves the lists empty.
    const int monitors = std::clamp(Atoi(config.GetValue("NumberOfMonitors")), 0, 5);
    const int screens = std::clamp(Atoi(config.GetValue("NumberOfScreens")), 0, 5);
    std::array<CRectEx, 5> screenRects;
    std::array<bool, 5> screenValid{};
    for (int screen = 1; screen <= screens; ++screen)
        screenValid[size_t(screen - 1)] = StoredScreenRect(config, screen, screenRects[size_t(screen - 1)]);
    // Clearing all five lists, not just those in use, keeps a return to the page from adding
    // monitors twice and leaves unused screens without a choice.
    for (const ScreenRow& row : kRows) Item<QComboBox>(row.list)->clear();
    for (int monitor = 1; monitor <= monitors; ++monitor) {
        unsigned width = 0, height = 0;
        CVideoMode::ParseSize(config.GetValue(NumberedAttribute("Monitor", monitor, "_Video")), width, height);
        CRectEx rect;
        // A monitor whose stored position and size give no valid rectangle is left out of the
        // lists.
        if (!StoredRect(Atoi64(config.GetValue(NumberedAttribute("Monitor", monitor, "_XPosition"))),
                      Atoi64(config.GetValue(NumberedAttribute("Monitor", monitor, "_YPosition"))), width, height, rect))
            continue;
        for (int screen = 1; screen <= screens; ++screen)
            if (screenValid[size_t(screen - 1)] && screenRects[size_t(screen - 1)].Contains(rect)) {
                // The first screen that contains the monitor's rectangle gets it; the break keeps
                // it out of the later screens' lists.
                Item<QComboBox>(kRows[size_t(screen - 1)].list)->addItem(QString::number(monitor));
                break;
            }
    }
    for (int screen = 1; screen <= screens; ++screen) {
        auto* list = Item<QComboBox>(kRows[size_t(screen - 1)].list);
        const int index = list->findText(ToQ(config.GetValue(NumberedAttribute("Screen", screen, "_MainMonitor"))), Qt::MatchFixedString);
        // A stored main monitor that is not in the screen's list gives way to the first one
        // listed: with 2 and 3 listed and 1 stored, 2 is shown. StoreSettings then writes what is
        // shown. An empty list gets no selection.
        list->setCurrentIndex(index >= 0 ? index : (list->count() > 0 ? 0 : -1));
    }
    UpdateControls();
}

void CTermPropWizardMultiMonitorScreenOptions::UpdateControls()
{
    const int screens = Atoi(m_pConfig->GetValue("NumberOfScreens"));
    // Screen 1's _ShowSelector decides for the whole page: when it comes from a group, the
    // controls of every row are disabled.
    const bool own = m_pConfig->IsValueFromGroup("Screen1_ShowSelector") == 0;
    for (size_t i = 0; i < kRows.size(); ++i) {
        const ScreenRow& row = kRows[i];
        // The count is not clamped here, so a stored 6 hides all five rows instead of showing
        // five.
        const bool shown = screens >= 1 && screens <= 5 && int(i) < screens;
        for (int id : {row.box, row.move, row.caption, row.list, row.options}) Item<QWidget>(id)->setVisible(shown);
        for (int id : {row.move, row.caption, row.list, row.options}) Item<QWidget>(id)->setEnabled(own);
    }
}

void CTermPropWizardMultiMonitorScreenOptions::OnSelectionOptions(int screen)
{
    CTermPropWizardMultiMonitorPerScreenOptions dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_nScreen = screen;
    dialog.DoModal();
}

bool CTermPropWizardMultiMonitorScreenOptions::StoreSettings()
{
    // Without a configuration or a window there is nothing to read or write, and that counts as
    // success.
    if (!m_pConfig || !GetWindow()) return true;
    // The layout's group flag, as pages 442 and 450 write with: a group that imposes its layout
    // does not thereby impose these options.
    const bool group = m_pConfig->GetUseGroupValue("NumberOfMonitors");
    // Screens beyond the count are written too. OnSetActive left their lists empty, so their main
    // monitor is stored as an empty string.
    for (int screen = 1; screen <= 5; ++screen) {
        const ScreenRow& row = kRows[size_t(screen - 1)];
        m_pConfig->SetValue(NumberedAttribute("Screen", screen, "_AllowGroupMovement"), Item<QCheckBox>(row.move)->isChecked() ? "YES" : "NO",
                            group);
        m_pConfig->SetValue(NumberedAttribute("Screen", screen, "_MainMonitor"), FromQ(Item<QComboBox>(row.list)->currentText()), group);
    }
    return true;
}

int CTermPropWizardMultiMonitorScreenOptions::OnWizardNext()
{
    StoreSettings();
    return IDD_HOTKEYS;
}

int CTermPropWizardMultiMonitorScreenOptions::OnWizardBack()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    // Outside the two group kinds, a node with workstation groups goes back to the page
    // IDD_FINISH_DC_WS, the same one that the display-client page puts before this one in that
    // case.
    if (Kind() != KIND_TERMINAL_GROUP && Kind() != KIND_USER_GROUP && m_pConfig->GetWorkstationGroupCount() > 0)
        return IDD_FINISH_DC_WS;
    return 0;
}

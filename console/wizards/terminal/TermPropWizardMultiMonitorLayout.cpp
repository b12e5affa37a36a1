/*
 * Offers pictures of monitor arrangements and, for the one picked, pictures of how its monitors
 * are grouped into screens, then stores the chosen pair as positions and sizes. OnSetActive builds
 * the catalogue m_layouts, matches the stored rectangles to a pair and falls back to the first
 * pair when none fits. Later picks go through the notify handlers to UpdateControls, and
 * StoreSettings writes the full result. m_bQuiet mutes those handlers while code changes a
 * selector. Monitor sizes have to be set before stored positions are read.
 */
#include "TermPropWizardMultiMonitorLayout.h"

#include "Atoi.h"
#include "DlgTemplateBuilder.h"
#include "NodeConfiguration.h"
#include "ScreenLayoutCatalogue.h"
#include "ScreenLayoutImages.h"
#include "ScrollBitmap.h"
#include "TerminalWizardIds.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <algorithm>

CTermPropWizardMultiMonitorLayout::CTermPropWizardMultiMonitorLayout(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_MONITOR_LAYOUT, headerTitle, headerSubTitle)
{
}

void CTermPropWizardMultiMonitorLayout::BuildControls(CDlgTemplateBuilder& builder)
{
    RegisterScreenLayoutImages();
    builder.AddGroupBox("Monitor Layout", 0, QRect(7, 0, 106, 88), -1);
    builder.AddStatic("Choose your monitor layout", 0, QRect(11, 10, 100, 8), -1);
    m_arrangements = builder.AddControl<CScrollBitmap>(QRect(16, 20, 74, 64), IDC_ARRANGEMENT, IDC_ARRANGEMENT);
    builder.AddGroupBox("Screen Layout", 0, QRect(117, 0, 106, 88), -1);
    builder.AddStatic("Choose your screen layout", 0, QRect(121, 10, 100, 8), -1);
    m_groupings = builder.AddControl<CScrollBitmap>(QRect(126, 20, 74, 64), IDC_GROUPING, IDC_GROUPING);
    builder.AddGroupBox("Main Monitor", 0, QRect(227, 0, 83, 88), -1);
    builder.AddButton("At Mouse", BS_AUTORADIOBUTTON, QRect(233, 12, 70, 10), IDC_MAIN_AT_MOUSE);
    for (int monitor = 1; monitor <= 5; ++monitor)
        builder.AddButton(std::to_string(monitor), BS_AUTORADIOBUTTON,
                          QRect(233 + ((monitor - 1) % 3) * 24, 28 + ((monitor - 1) / 3) * 14, 22, 10),
                          IDC_MAIN_MONITOR_1 + monitor - 1);
    builder.AddGroupBox("Sentrel Initial Screen", 0, QRect(7, 94, 303, 30), IDC_SENTREL_SCREEN_BOX);
    for (int screen = 0; screen < 5; ++screen)
        builder.AddButton(std::string(1, char('A' + screen)), BS_AUTORADIOBUTTON, QRect(18 + screen * 40, 107, 30, 10),
                          IDC_SENTREL_SCREEN_A + screen);
}

void CTermPropWizardMultiMonitorLayout::OnInitDialog()
{
    QWidget* window = GetWindow();
    // Radio buttons under one parent exclude each other by default; two groups let a main monitor
    // and an initial screen be checked together. The window owns both groups.
    auto* mainMonitor = new QButtonGroup(window);
    // Counts on At Mouse having the id just before monitor 1; OnSetActive and UpdateControls
    // likewise use the offset from it as the monitor number.
    for (int id = IDC_MAIN_AT_MOUSE; id <= IDC_MAIN_MONITOR_1 + 4; ++id) mainMonitor->addButton(Item<QRadioButton>(id));
    auto* initialScreen = new QButtonGroup(window);
    for (int id = IDC_SENTREL_SCREEN_A; id < IDC_SENTREL_SCREEN_A + 5; ++id) initialScreen->addButton(Item<QRadioButton>(id));
    if (m_pConfig) m_nInitialScreens = Atoi(m_pConfig->GetValue("NumberOfScreens"));
    Handle(m_arrangements, &CScrollBitmap::notify, [this] {
        if (!m_bQuiet) OnArrangementChanged();
    });
    Handle(m_groupings, &CScrollBitmap::notify, [this] {
        if (!m_bQuiet) OnGroupingChanged();
    });
}

// Applies the selector's present index again without running the handlers. It ends by clearing
// m_bQuiet, so a caller that needs silence afterwards has to set the flag again.
void CTermPropWizardMultiMonitorLayout::ShowQuietly(CScrollBitmap& selector)
{
    m_bQuiet = true;
    selector.SetIndex(selector.GetIndex(), true);
    m_bQuiet = false;
}

// Builds rectangles from the stored positions and the sizes in m_width and m_height. The first one
// that StoredRect rejects fails the whole set, and slots past count stay at their default. Counts
// above kMaxMonitors are cut to fit the arrays.
bool CTermPropWizardMultiMonitorLayout::StoredMonitorRects(int count, Rects& rects) const
{
    rects = {};
    for (int monitor = 1; monitor <= std::min(count, kMaxMonitors); ++monitor) {
        const int64_t x = Atoi64(m_pConfig->GetValue(NumberedAttribute("Monitor", monitor, "_XPosition")));
        const int64_t y = Atoi64(m_pConfig->GetValue(NumberedAttribute("Monitor", monitor, "_YPosition")));
        if (!StoredRect(x, y, m_width[size_t(monitor - 1)], m_height[size_t(monitor - 1)], rects[size_t(monitor - 1)]))
            return false;
    }
    return true;
}

bool CTermPropWizardMultiMonitorLayout::StoredScreenRects(int count, Rects& rects) const
{
    rects = {};
    for (int screen = 1; screen <= std::min(count, kMaxMonitors); ++screen)
        if (!StoredScreenRect(*m_pConfig, screen, rects[size_t(screen - 1)])) return false;
    return true;
}

void CTermPropWizardMultiMonitorLayout::OnSetActive()
{
    if (!m_pConfig) return;
    CNodeConfiguration& config = *m_pConfig;
    const int monitors = Atoi(config.GetValue("NumberOfMonitors"));
    for (int monitor = 1; monitor <= std::clamp(monitors, 0, kMaxMonitors); ++monitor)
        SetMonitorSize(monitor, config.GetValue(NumberedAttribute("Monitor", monitor, "_Video")));
    BuildLayouts(monitors);

    m_bQuiet = true;
    m_arrangements->Reset();
    // Without a usable pair both selectors stay empty and nothing is written.
    if (!m_layouts.empty())
        for (const int id : ArrangementPictures(monitors)) m_arrangements->AddBitmap(id);
    Rects stored;
    // matched records what the configuration held on arrival, while shown may come from the
    // fallback below. The screens further down are tested against matched, so after a fallback
    // they are rewritten too instead of being read against new positions.
    const int matched = StoredMonitorRects(monitors, stored) ? RecognizeArrangement(monitors, stored) : -1;
    int shown = matched;
    if (shown < 0 && !m_layouts.empty()) {
        // Written first and then recognised by the same route as stored values, so the selection
        // comes from what the configuration now holds.
        WriteMonitorPositions(m_layouts.front());
        shown = StoredMonitorRects(monitors, stored) ? RecognizeArrangement(monitors, stored) : -1;
    }
    if (shown >= 0) m_arrangements->SelectId(m_layouts[size_t(shown)].GetMonitorLayoutId());
    m_bQuiet = false;
    ShowQuietly(*m_arrangements);
    // Comes after the arrangement is selected, since the groupings offered depend on it.
    FillScreenSelector();

    const int screens = Atoi(config.GetValue("NumberOfScreens"));
    Rects screenRects;
    int grouping = matched >= 0 && StoredScreenRects(screens, screenRects) ? RecognizeGrouping(matched, screens, screenRects) : -1;
    if (grouping < 0 && !m_layouts.empty()) {
        WriteScreens(m_layouts.front());
        const int written = Atoi(config.GetValue("NumberOfScreens"));
        // The pair just written is the first one, hence arrangement index 0.
        grouping = StoredScreenRects(written, screenRects) ? RecognizeGrouping(0, written, screenRects) : -1;
    }
    if (grouping >= 0) {
        m_bQuiet = true;
        m_groupings->SelectId(m_layouts[size_t(grouping)].GetScreenLayoutId());
        m_bQuiet = false;
        ShowQuietly(*m_groupings);
    }

    const std::string mainMonitor = config.GetValue("MainMonitor");
    const int main = Atoi(mainMonitor);
    // 0 is At Mouse, 1 to 5 are monitors. StoreSettings writes At Mouse as MOUSE, which has no
    // digits and so has to read as 0 here.
    if (main >= 0 && main <= 5) Item<QRadioButton>(IDC_MAIN_AT_MOUSE + main)->setChecked(true);
    const int initial = Atoi(config.GetValue("SentrelMainScreen"));
    if (initial >= 1 && initial <= 5) Item<QRadioButton>(IDC_SENTREL_SCREEN_A + initial - 1)->setChecked(true);
    UpdateControls();
}

void CTermPropWizardMultiMonitorLayout::FillScreenSelector()
{
    m_bQuiet = true;
    m_groupings->Reset();
    const int arrangement = m_arrangements->GetSelectedId();
    // The catalogue holds pairs, so one arrangement may bring several groupings; those paired with
    // the selected arrangement are offered.
    for (const CScreenLayout& pair : m_layouts)
        if (pair.GetMonitorLayoutId() == arrangement) m_groupings->AddBitmap(pair.GetScreenLayoutId());
    m_bQuiet = false;
    ShowQuietly(*m_groupings);
}

// Finds the pair by its screen layout id alone. The pointer goes into m_layouts and holds until
// that is rebuilt; null means the selection matches no pair.
const CScreenLayout* CTermPropWizardMultiMonitorLayout::ShownPair() const
{
    const int index = m_layouts.FindScreenLayout(m_groupings->GetSelectedId());
    return index < 0 ? nullptr : &m_layouts[size_t(index)];
}

// Writes nothing to the configuration: the refill is muted, so OnGroupingChanged doesn't run, and
// StoreSettings writes the pair later.
void CTermPropWizardMultiMonitorLayout::OnArrangementChanged()
{
    FillScreenSelector();
    UpdateControls();
}

void CTermPropWizardMultiMonitorLayout::OnGroupingChanged()
{
    // Just the count is written at once; positions, sizes and main monitors wait for
    // StoreSettings.
    if (const CScreenLayout* pair = ShownPair()) Write("NumberOfScreens", std::to_string(pair->GetScreenCount()));
    UpdateControls();
}

void CTermPropWizardMultiMonitorLayout::UpdateControls()
{
    CNodeConfiguration& config = *m_pConfig;
    const CScreenLayout* pair = ShownPair();
    if (config.IsValueFromGroup("NumberOfMonitors") != 0) {
        m_arrangements->setEnabled(false);
        m_groupings->setEnabled(false);
        // The range runs across both sets of radios, and the null test passes over ids in it that
        // have no radio.
        for (int id = IDC_MAIN_AT_MOUSE; id < IDC_SENTREL_SCREEN_A + 5; ++id)
            if (auto* radio = Item<QRadioButton>(id)) radio->setEnabled(false);
    } else {
        m_arrangements->setEnabled(true);
        m_groupings->setEnabled(true);
        const int monitors = Atoi(config.GetValue("NumberOfMonitors"));
        for (int id = IDC_MAIN_AT_MOUSE; id <= IDC_MAIN_MONITOR_1 + 4; ++id) {
            Item<QRadioButton>(id)->setEnabled(true);
            // Offset 0, At Mouse, stays visible at any count. With 3 monitors, radios 1 to 3 join
            // it; below 2 monitors, radios 1 and 2 still show.
            Item<QRadioButton>(id)->setVisible(id - IDC_MAIN_AT_MOUSE <= std::max(monitors, 2));
        }
        const CScreenLayout* counted = pair ? pair : m_layouts.empty() ? nullptr : &m_layouts.front();
        const int screens = counted ? counted->GetScreenCount() : 0;
        for (int screen = 1; screen <= 5; ++screen) {
            auto* radio = Item<QRadioButton>(IDC_SENTREL_SCREEN_A + screen - 1);
            radio->setEnabled(true);
            radio->setVisible(screen <= std::max(screens, 1));
            // If D was checked and the pair has 3 screens, the choice falls back to A, which is
            // visible at any count.
            if (radio->isChecked() && screen > screens) Item<QRadioButton>(IDC_SENTREL_SCREEN_A)->setChecked(true);
        }
    }
    // No pair counts as 0 screens. A count other than the one at opening takes Finish away, so the
    // user has to go on with Next.
    const bool sameCount = (pair ? pair->GetScreenCount() : 0) == m_nInitialScreens;
    if (CWizardSheet* sheet = GetParentSheet())
        sheet->SetWizardButtons(sameCount ? FinishButtonFlags(m_pConfig, PSWIZB_BACK | PSWIZB_NEXT)
                                          : PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_DISABLEDFINISH);
}

// The monitor count's group flag goes with whatever attribute is written, so the layout and the
// count have the same source.
void CTermPropWizardMultiMonitorLayout::Write(const std::string& attribute, const std::string& value)
{
    m_pConfig->SetValue(attribute, value, m_pConfig->GetUseGroupValue("NumberOfMonitors"));
}

void CTermPropWizardMultiMonitorLayout::WriteMonitorPositions(const CScreenLayout& pair)
{
    const int monitors = Atoi(m_pConfig->GetValue("NumberOfMonitors"));
    for (int monitor = 1; monitor <= std::min(monitors, kMaxMonitors); ++monitor) {
        const CRectEx rect = GetMonitorRect(monitor, pair);
        Write(NumberedAttribute("Monitor", monitor, "_XPosition"), std::to_string(rect.left));
        Write(NumberedAttribute("Monitor", monitor, "_YPosition"), std::to_string(rect.top));
    }
}

void CTermPropWizardMultiMonitorLayout::WriteScreens(const CScreenLayout& pair)
{
    Write("NumberOfScreens", std::to_string(pair.GetScreenCount()));
    for (int screen = 1; screen <= std::min(pair.GetScreenCount(), kMaxMonitors); ++screen) {
        CRectEx rect;
        GetScreenRect(screen, pair, rect);
        Write(NumberedAttribute("Screen", screen, "_XPosition"), std::to_string(rect.left));
        Write(NumberedAttribute("Screen", screen, "_YPosition"), std::to_string(rect.top));
        Write(NumberedAttribute("Screen", screen, "_Width"), std::to_string(rect.right - rect.left));
        Write(NumberedAttribute("Screen", screen, "_Height"), std::to_string(rect.bottom - rect.top));
        const uint32_t members = pair.GetScreenMonitors(screen);
        const int main = Atoi(m_pConfig->GetValue(NumberedAttribute("Screen", screen, "_MainMonitor")));
        // members holds monitor n in bit n - 1: 6 means monitors 2 and 3. A stored main monitor 2
        // is then kept, while a stored 1 gives way to 3, the highest member. The range test comes
        // first because a main of 0 would shift by a negative amount.
        if (main >= 1 && main <= kMaxMonitors && (members & (1u << (main - 1)))) continue;
        int highest = 0;
        for (int monitor = 1; monitor <= kMaxMonitors; ++monitor)
            if (members & (1u << (monitor - 1))) highest = monitor;
        Write(NumberedAttribute("Screen", screen, "_MainMonitor"), std::to_string(highest));
    }
}

bool CTermPropWizardMultiMonitorLayout::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    if (m_layouts.empty()) {
        m_pConfig->ScreenLayout = -1;
        return true;
    }
    if (Item<QRadioButton>(IDC_MAIN_AT_MOUSE)->isChecked()) Write("MainMonitor", "MOUSE");
    for (int monitor = 1; monitor <= 5; ++monitor)
        if (Item<QRadioButton>(IDC_MAIN_MONITOR_1 + monitor - 1)->isChecked()) Write("MainMonitor", std::to_string(monitor));
    for (int screen = 1; screen <= 5; ++screen)
        if (Item<QRadioButton>(IDC_SENTREL_SCREEN_A + screen - 1)->isChecked()) Write("SentrelMainScreen", std::to_string(screen));
    const CScreenLayout* pair = ShownPair();
    if (pair) {
        // Needed even when OnSetActive has written a pair, because a later change of arrangement
        // isn't written until here.
        WriteMonitorPositions(*pair);
        WriteScreens(*pair);
        // Screens the pair doesn't have lose their server groups: with 2 screens, 3 to 5 are
        // emptied.
        for (int screen = pair->GetScreenCount() + 1; screen <= 5; ++screen)
            Write(NumberedAttribute("Screen", screen, "_ServerGroups"), "");
    }
    m_pConfig->ScreenLayout = pair ? pair->GetScreenLayoutId() : -1;
    return true;
}

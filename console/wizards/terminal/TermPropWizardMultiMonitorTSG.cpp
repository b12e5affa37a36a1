/*
 * Assigns display clients to the screens of a multi-monitor terminal and draws lines from the
 * available list to the screen lists. The configuration is the master copy: adding or removing
 * changes a screen's id array, stores it, and then RefreshLists rebuilds the arrays and list
 * controls from what was stored. List rows carry an index into their id array, so control and
 * array must stay in step. m_nScreens, read in OnSetActive, limits which screens are shown,
 * counted and stored, and must be set before the lists are refreshed or laid out.
 */
#include "TermPropWizardMultiMonitorTSG.h"

#include "Atoi.h"
#include "DlgTemplateBuilder.h"
#include "ImageCatalog.h"
#include "NodeConfiguration.h"
#include "ScreenLayoutImages.h"
#include "TSGroups.h"
#include "TermPropWizardAppGroupOverride.h"
#include "TerminalWizardIds.h"
#include "UserPrompts.h"
#include "VideoModeString.h"
#include "VyxListControl.h"
#include "WizardFinishButton.h"
#include "WizardSheet.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// These four tables run in parallel: entry i holds the controls of screen i + 1. The ids have
// gaps, such as 1018 to 1023, so they are looked up and never computed.
constexpr std::array<int, 5> kLists = {1540, 1213, 1214, 1215, 1216};
constexpr std::array<int, 5> kLabels = {1536, 1537, 1538, 1539, 1542};
constexpr std::array<int, 5> kAddButtons = {1015, 1016, 1017, 1018, 1023};
constexpr std::array<int, 5> kRemoveButtons = {1019, 1020, 1021, 1022, 1024};
constexpr int kMaxListHeight = 150;

// Paints the page's connector lines after the page itself.
class CConnectorPainter : public QObject
{
public:
    explicit CConnectorPainter(const CTermPropWizardMultiMonitorTSG& page) : m_page(page) {}

    // Lets the page paint first and then draws over it. A line drawn before the page's own
    // painting could be covered by it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint) return false;
        auto* window = static_cast<QWidget*>(watched);
        // The filter is taken off while the event is sent again; otherwise sendEvent would come
        // straight back here and recurse without end.
        window->removeEventFilter(this);
        QCoreApplication::sendEvent(window, event);
        window->installEventFilter(this);
        QPainter painter(window);
        painter.setPen(QPen(QColor(0, 0, 255), 1));
        for (const std::vector<QPoint>& line : m_page.ConnectorLines())
            painter.drawPolyline(line.data(), int(line.size()));
        // The page has already handled this event through sendEvent, so true stops Qt from
        // delivering it a second time.
        return true;
    }

private:
    const CTermPropWizardMultiMonitorTSG& m_page;
};

}  // namespace

CTermPropWizardMultiMonitorTSG::CTermPropWizardMultiMonitorTSG(int headerTitle, int headerSubTitle)
    : CTermPropWizardPage(IDD_MULTI_MONITOR_TSG, headerTitle, headerSubTitle)
{
}

// Takes the filter off while the page's members still exist, since a paint event would make it
// read the lists through ConnectorLines.
CTermPropWizardMultiMonitorTSG::~CTermPropWizardMultiMonitorTSG()
{
    if (QWidget* window = GetWindow(); window && m_painter) window->removeEventFilter(m_painter.get());
}

void CTermPropWizardMultiMonitorTSG::BuildControls(CDlgTemplateBuilder& builder)
{
    RegisterScreenLayoutImages();
    builder.AddStatic("", 0, QRect(7, 0, 66, 56), IDC_GROUPING_PICTURE);
    builder.AddStatic("Available Display Clients", 0, QRect(7, 58, 110, 8), -1);
    m_availableList = builder.AddControl<VyxListControl>(QRect(7, 68, 110, 56), IDC_AVAILABLE);
    builder.AddButton("Edit Display Clients", 0, QRect(7, 128, 70, 14), IDC_EDIT_DISPLAY_CLIENTS);
    builder.AddButton("Override", 0, QRect(80, 128, 37, 14), IDC_OVERRIDE);
    for (size_t i = 0; i < kLists.size(); ++i) {
        const int y = int(i) * 28;
        builder.AddStatic(std::string("Screen ") + char('A' + i), 0, QRect(175, y, 120, 8), kLabels[i]);
        m_screenLists[i] = builder.AddControl<VyxListControl>(QRect(175, y + 9, 135, 18), kLists[i]);
        builder.AddButton("", 0, QRect(150, y + 9, 20, 9), kAddButtons[i]);
        builder.AddButton("", 0, QRect(150, y + 18, 20, 9), kRemoveButtons[i]);
    }
}

void CTermPropWizardMultiMonitorTSG::OnInitDialog()
{
    RegisterArrowIcons();
    for (size_t i = 0; i < kLists.size(); ++i) {
        const int screen = int(i) + 1;
        // Both buttons of a screen are built without text, so the icon set here is what tells
        // adding from removing.
        for (const auto& [id, icon] : {std::pair{kAddButtons[i], IDI_ADD}, std::pair{kRemoveButtons[i], IDI_REMOVE}}) {
            auto* button = Item<QPushButton>(id);
            button->setIcon(CImageCatalog::Instance().Get(icon));
            button->setIconSize(QSize(16, 16));
        }
        Handle(Item<QPushButton>(kAddButtons[i]), &QPushButton::clicked, [this, screen] { OnAdd(screen); });
        Handle(Item<QPushButton>(kRemoveButtons[i]), &QPushButton::clicked, [this, screen] { OnRemove(screen); });
        // Choosing in one screen list drops the choice in the others and in the available list.
        Handle(m_screenLists[i], &VyxListControl::pressed, [this, i] {
            m_availableList->clearSelection();
            for (size_t other = 0; other < m_screenLists.size(); ++other)
                if (other != i) m_screenLists[other]->clearSelection();
        });
    }
    m_images = MakeDisplayClientImages(true);
    for (VyxListControl* list : m_screenLists) {
        list->SetReportView(true);
        list->header()->hide();
        list->SetImageList(&m_images);
    }
    m_availableList->SetReportView(true);
    m_availableList->header()->hide();
    m_availableList->SetImageList(&m_images);
    Handle(Item<QPushButton>(IDC_EDIT_DISPLAY_CLIENTS), &QPushButton::clicked, [this] { OnEditDisplayClients(); });
    Handle(Item<QPushButton>(IDC_OVERRIDE), &QPushButton::clicked, [this] { OnOverride(); });
    m_painter = std::make_unique<CConnectorPainter>(*this);
    GetWindow()->installEventFilter(m_painter.get());
    // Without a configuration the controls are wired up but stay empty; OnSetActive makes the same
    // check.
    if (!m_pConfig) return;
    m_selection.Attach(m_pConfig, "TerminalServerGroup");
    // The page depends on rows loaded from the server, so a lost connection ends the whole wizard
    // with result 0.
    if (!m_pConfig->IsConnected())
        if (CWizardSheet* sheet = GetParentSheet()) sheet->EndDialog(0);
}

void CTermPropWizardMultiMonitorTSG::OnSetActive()
{
    if (!m_pConfig) return;
    // Kept unclamped, because LayOutScreens hides all screens for a count above five; the loops
    // over the arrays clamp it themselves.
    m_nScreens = Atoi(m_pConfig->GetValue("NumberOfScreens"));
    if (!m_pConfig->IsGroupKind() || Kind() == KIND_TERMINAL_GROUP) {
        // Before the layout page chose a grouping, the four stacked monitors stand in.
        const int picture = m_pConfig->ScreenLayout >= 0 ? m_pConfig->ScreenLayout : 443;
        Item<QLabel>(IDC_GROUPING_PICTURE)->setPixmap(CImageCatalog::Instance().Get(picture));
    }
    m_selection.SetGroupMode(true);
    RefreshLists();
    LayOutScreens();
    UpdateOverrideButton();
    UpdateButtons();
}

// Replaces a list's rows with one row per id, in array order. The item data is the position in
// ids, not the id itself: for ids 40 and 70 the rows carry 0 and 1. OnAdd, OnRemove and OnOverride
// turn it back into an id through the matching array.
void CTermPropWizardMultiMonitorTSG::Fill(VyxListControl& list, const CTableIdArray& ids, bool marks)
{
    list.DeleteAllItems();
    for (int64_t i = 0; i < ids.GetCount(); ++i) {
        const std::string kind = m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, ids[i], "GroupType");
        const std::string name = m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, ids[i], "Name");
        const bool overridden = marks && HasDisplayClientOverrides(*m_pConfig, ids[i], false);
        list.InsertDataImageItem(int(i), name, intptr_t(i), DisplayClientImage(kind, overridden));
    }
}

// Rebuilds the id arrays and the shown list controls from the loaded rows and the stored
// attributes. OnAdd and OnRemove store before they call this, so the values read here already hold
// their change.
void CTermPropWizardMultiMonitorTSG::RefreshLists()
{
    m_selection.SetFilter(false, false, false, false, false);
    m_selection.Load();
    CTableIdArray chosen;
    m_available = CTableIdArray();
    m_selection.FillLists(chosen, m_available);
    // Joining the two lists makes m_available the full pool of known ids for a while. The steps
    // below check the screens against that pool first and only then take the used ids out of it.
    for (int64_t i = 0; i < chosen.GetCount(); ++i) m_available.Add(chosen[i]);
    for (int screen = 1; screen <= 5; ++screen)
        m_screens[size_t(screen - 1)].AddFromString(m_pConfig->GetValue(NumberedAttribute("Screen", screen, "_ServerGroups")));
    // Ids that are not in the pool are dropped from the screens. The loop runs backwards because
    // RemoveAt moves the later entries down, and a forward loop would skip the one after each
    // removal.
    for (CTableIdArray& ids : m_screens)
        for (int64_t i = ids.GetCount() - 1; i >= 0; --i)
            if (m_available.Find(ids[i]) < 0) ids.RemoveAt(i);
    const int shown = std::clamp(m_nScreens, 0, 5);
    // An id held by a shown screen leaves the available list: with pool 3, 5, 8 and 5 on screen 2,
    // 3 and 8 remain. Screens beyond the count do not hold an id back, so clients stored there can
    // be picked again.
    for (int64_t i = m_available.GetCount() - 1; i >= 0; --i)
        for (int screen = 0; screen < shown; ++screen)
            if (m_screens[size_t(screen)].Find(m_available[i]) >= 0) {
                m_available.RemoveAt(i);
                break;
            }
    Fill(*m_availableList, m_available, false);
    for (int screen = 0; screen < shown; ++screen) Fill(*m_screenLists[size_t(screen)], m_screens[size_t(screen)], true);
    UpdateButtons();
}

void CTermPropWizardMultiMonitorTSG::LayOutScreens()
{
    // The screen controls are hidden altogether when the monitor layout comes from a group or the
    // count lies outside 1 to 5.
    const bool shown = m_pConfig->IsValueFromGroup("NumberOfMonitors") == 0 && m_nScreens >= 1 && m_nScreens <= 5;
    for (size_t i = 0; i < kLists.size(); ++i) {
        const bool visible = shown && int(i) < m_nScreens;
        for (int id : {kLabels[i], kAddButtons[i], kRemoveButtons[i]}) Item<QWidget>(id)->setVisible(visible);
        m_screenLists[i]->setVisible(visible);
    }
    // This also keeps the division below from dividing by zero.
    if (m_nScreens < 1) return;
    // Each screen gets an equal band of the page's height. With a height of 500, two screens and a
    // label 13 high, the band is 250 and the list could be 227 high, but kMaxListHeight holds it
    // to 150.
    const int band = GetWindow()->height() / m_nScreens;
    for (int i = 0; i < std::min(m_nScreens, 5); ++i) {
        auto* label = Item<QWidget>(kLabels[size_t(i)]);
        auto* list = m_screenLists[size_t(i)];
        auto* add = Item<QWidget>(kAddButtons[size_t(i)]);
        auto* remove = Item<QWidget>(kRemoveButtons[size_t(i)]);
        const int top = band * i;
        // Measured before the label moves. Since label and list both shift to the new top, the
        // distance survives and repeated calls give the same layout.
        const int listOffset = list->y() - label->y();
        label->move(label->x(), top);
        const int listHeight = std::min(band - label->height() - 10, kMaxListHeight);
        // A band too small for the label and margin would give a negative height, so it stops at
        // 0.
        list->setGeometry(list->x(), top + listOffset, list->width(), std::max(listHeight, 0));
        const int middle = list->y() + list->height() / 2;
        // The add button ends on the list's middle line and the remove button starts on it, so the
        // pair stays centred on the list whatever its height.
        add->move(add->x(), middle + 1 - add->height());
        remove->move(remove->x(), middle);
    }
    // The connector lines follow the moved controls only when the page is painted again.
    GetWindow()->update();
}

std::vector<std::vector<QPoint>> CTermPropWizardMultiMonitorTSG::ConnectorLines() const
{
    std::vector<std::vector<QPoint>> lines;
    if (!GetWindow()) return lines;
    const QRect available = m_availableList->geometry();
    const int right = available.x() + available.width();
    const int middle = (available.top() + available.y() + available.height()) / 2;
    // The first vertical stretch lies a quarter of the way across the gap, less 12 pixels: with
    // the available list ending at 200 and the screen lists starting at 300, that is 213.
    const int firstX = right + (m_screenLists[0]->x() - right) / 4 - 12;
    int rising = firstX;
    int falling = 0;
    bool fallingUsed = false;
    // The lines leave the available list 15 pixels apart, in screen order from top to bottom, so
    // their first stretches do not overlap.
    const int starts[] = {middle - 22, middle - 7, middle + 8, middle + 23, middle + 38};
    for (int screen = 1; screen <= 5; ++screen) {
        if (screen > 1 && m_nScreens < screen) continue;
        const int y = starts[screen - 1];
        const QWidget* add = Item<QWidget>(kAddButtons[size_t(screen - 1)]);
        const VyxListControl* list = m_screenLists[size_t(screen - 1)];
        int x = 0;
        // A screen whose add button lies wholly above the line's start gets a rising line, and
        // each further one turns 8 pixels more to the right. Later lines start lower, so this
        // order keeps them from crossing the earlier ones.
        if (add->y() + add->height() < y) {
            x = rising;
            rising += 8;
        } else {
            if (!fallingUsed) {
                // Falling lines start in the last rising line's lane and step left. With rising
                // lines at 213 and 221, the falling ones take 221 and then 213. Lines that share a
                // lane do not meet, since one runs up and the other down from different starts.
                falling = rising - 8;
                fallingUsed = true;
            }
            x = falling;
            falling -= 8;
        }
        const int listMiddle = list->y() + list->height() / 2;
        lines.push_back({QPoint(right, y), QPoint(x, y), QPoint(x, listMiddle), QPoint(list->x(), listMiddle)});
    }
    return lines;
}

// With eachOnce false an id counts once per screen that holds it: screens with 4, 7 and with 7
// give 4, 7, 7, and with true 4, 7. The counting callers use the first form, StoreSettings the
// second.
CTableIdArray CTermPropWizardMultiMonitorTSG::ShownIds(bool eachOnce) const
{
    CTableIdArray ids;
    for (int screen = 0; screen < std::clamp(m_nScreens, 0, 5); ++screen) {
        const CTableIdArray& list = m_screens[size_t(screen)];
        for (int64_t i = 0; i < list.GetCount(); ++i)
            if (!eachOnce || ids.Find(list[i]) < 0) ids.Add(list[i]);
    }
    return ids;
}

void CTermPropWizardMultiMonitorTSG::OnAdd(int screen)
{
    // Counted before the picked ids are added, so the test below adds the two numbers to get the
    // new total.
    const int64_t used = ShownIds(false).GetCount();
    std::vector<intptr_t> picked;
    m_availableList->GetSelectedItemData(picked);
    // From server version 9 on, multisession is switched on when the total reaches two, for
    // example one client in use and one picked. Older servers get it with any addition. Nothing
    // here switches it off again.
    if (ServerVersion() < 9 || used + int64_t(picked.size()) >= 2)
        m_pConfig->SetValue("UseMultisession", "YES", m_pConfig->GetUseGroupValue("UseMultisession"));
    // The picked indexes refer to m_available as it was last filled, so they must be used before
    // RefreshLists rebuilds it.
    for (intptr_t index : picked)
        if (index >= 0 && index < m_available.GetCount()) m_screens[size_t(screen - 1)].Add(m_available[index]);
    StoreSettings();
    UpdateOverrideButton();
    UpdateButtons();
    RefreshLists();
}

void CTermPropWizardMultiMonitorTSG::OnRemove(int screen)
{
    VyxListControl& list = *m_screenLists[size_t(screen - 1)];
    std::vector<intptr_t> picked;
    list.GetSelectedItemData(picked);
    CTableIdArray& ids = m_screens[size_t(screen - 1)];
    CTableIdArray kept;
    // Rows are matched by position, not by id, and the rest keep their order: ids 4, 7, 9 with row
    // 1 picked become 4, 9.
    for (int64_t i = 0; i < ids.GetCount(); ++i)
        if (std::find(picked.begin(), picked.end(), intptr_t(i)) == picked.end()) kept.Add(ids[i]);
    ids = kept;
    list.DeleteSelectedItems();
    StoreSettings();
    UpdateOverrideButton();
    UpdateButtons();
    RefreshLists();
}

bool CTermPropWizardMultiMonitorTSG::StoreSettings()
{
    if (!m_pConfig || !GetWindow()) return true;
    CNodeConfiguration& config = *m_pConfig;
    const bool group = config.GetUseGroupValue("NumberOfMonitors");
    // Each id once in the terminal's list, as the terminal mode page's union holds it.
    const CTableIdArray all = ShownIds(true);
    // The hotkey is disabled when the clients on the shown screens include no such group, and is
    // left as it is otherwise.
    if (!config.HasFallomirGroup(all))
        config.SetValue("FallomirHotkeyEnabled", "DISABLED", config.GetUseGroupValue("FallomirHotkeyEnabled"));
    m_selection.SaveSelection(all, group);
    // Only the screens in use are written; the stored lists of screens beyond the count stay as
    // they were.
    for (int screen = 1; screen <= std::clamp(m_nScreens, 0, 5); ++screen)
        config.SetValue(NumberedAttribute("Screen", screen, "_ServerGroups"), m_screens[size_t(screen - 1)].ToString(), group);
    return true;
}

void CTermPropWizardMultiMonitorTSG::UpdateOverrideButton()
{
    const CTableIdArray all = ShownIds(false);
    // More than one placement is enough to enable the button. With one, it depends on whether that
    // client already has overrides; with none, it is off.
    bool enabled = all.GetCount() > 1;
    for (int64_t i = 0; !enabled && i < all.GetCount(); ++i) enabled = HasDisplayClientOverrides(*m_pConfig, all[i], true);
    Item<QPushButton>(IDC_OVERRIDE)->setEnabled(enabled);
}

void CTermPropWizardMultiMonitorTSG::UpdateButtons()
{
    CWizardSheet* sheet = GetParentSheet();
    if (!sheet || !m_pConfig) return;
    const bool none = ShownIds(false).GetCount() == 0;
    const bool noContextKey = m_pConfig->GetValue("UseContextKey") == "NO";
    // Next is blocked when UseContextKey is NO and no client is assigned. For a terminal group
    // this holds only if TerminalServerGroup is also set to be passed on as a group value; other
    // kinds are never blocked.
    bool next = true;
    if (Kind() == KIND_TERMINAL_GROUP) next = !(noContextKey && none && m_pConfig->GetUseGroupValue("TerminalServerGroup"));
    else if (Kind() == KIND_TERMINAL) next = !(noContextKey && none);
    sheet->SetWizardButtons(FinishButtonFlags(m_pConfig, PSWIZB_BACK | (next ? PSWIZB_NEXT : 0u)));
}

void CTermPropWizardMultiMonitorTSG::OnEditDisplayClients()
{
    CTSGroups dialog(Server(), GetWindow());
    dialog.DoModal();
    // The dialog may have changed the display clients, so the rows are loaded again.
    RefreshLists();
}

void CTermPropWizardMultiMonitorTSG::OnOverride()
{
    int width = 0, height = 0, depth = 0;
    // The colour depth comes from monitor 1 for every screen, while width and height are taken
    // below from the screen the client is on.
    CVideoModeString(m_pConfig->GetValue("Monitor1_Video")).GetVideoMode(width, height, &depth);
    CTermPropWizardAppGroupOverride dialog(GetWindow());
    dialog.m_pConfig = m_pConfig;
    dialog.m_strOverrideObjectType = "TerminalServerGroup";
    dialog.m_bShowVideo = true;
    dialog.m_nColorDepth = depth;
    bool any = false;
    for (int screen = 1; screen <= 5; ++screen) {
        VyxListControl& list = *m_screenLists[size_t(screen - 1)];
        std::vector<int> selected = list.GetSelectedItems();
        // Sorted so that the dialogs come up in the order of the rows, whatever order the
        // selection is reported in.
        std::sort(selected.begin(), selected.end());
        const CTableIdArray& ids = m_screens[size_t(screen - 1)];
        for (int item : selected) {
            const intptr_t index = list.GetItemData(item);
            if (index < 0 || index >= ids.GetCount()) continue;
            any = true;
            dialog.m_nOverrideObjectId = ids[index];
            dialog.m_nWidth = Atoi(m_pConfig->GetValue(NumberedAttribute("Screen", screen, "_Width")));
            dialog.m_nHeight = Atoi(m_pConfig->GetValue(NumberedAttribute("Screen", screen, "_Height")));
            dialog.m_strCaption = "Override Settings for '" +
                                  m_selection.Rows.LookupStringByInt64(m_selection.KeyColumn, ids[index], "Name") +
                                  "' Display Client";
            // One dialog per selected row, each modal, so the next opens when the last one closes.
            // The shared dialog object is given the id, size and caption afresh each time.
            dialog.DoModal();
        }
    }
    if (!any)
        UserPrompts().MessageBox("Please select an Display Client from the selected Display Clients",
                                 "No Display Client Selected", MB_OK);
    // Refilling the lists brings the override marks on the icons up to date.
    RefreshLists();
}

int CTermPropWizardMultiMonitorTSG::OnWizardNext()
{
    StoreSettings();
    if (!m_pConfig) return 0;
    // Group kinds, and nodes without workstation groups, have no use for the page IDD_FINISH_DC_WS
    // and go straight to the screen options.
    if (m_pConfig->IsGroupKind() || m_pConfig->GetWorkstationGroupCount() <= 0) return IDD_SCREEN_OPTIONS;
    return IDD_FINISH_DC_WS;
}

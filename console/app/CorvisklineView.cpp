/*
 * Runs the console's right pane: it picks the page for the document's selected node and lets it
 * fill the shared lists and tab bar. Document updates, tab clicks, the timer and server messages
 * lead to UpdatePage, which consults the refresh rules; ShowPage then limits the rate and SetPage
 * handles leaving and entering pages. m_shownNode and m_server record what the pane shows and may
 * lag behind the document while a prompt is open. Nothing is shown before InitialUpdate.
 */
#include "CorvisklineView.h"

#include "CommandTable.h"
#include "ConsoleClock.h"
#include "CoreIds.h"
#include "CorvisklineApp.h"
#include "EventLogListCtrlEx.h"
#include "ListCtrlEx.h"
#include "PageRefreshRules.h"
#include "PostTarget.h"
#include "Server.h"
#include "TreeIds.h"
#include "UserPrompts.h"
#include "ViewsIds.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPrinter>
#include <QTabBar>

namespace {

constexpr int kRefreshTimer = 1;

// The pane's lists: full-row selection, hidden until a page shows one.
template <typename List> List* MakeList(QWidget* parent, int id)
{
    auto* list = new List(parent);
    list->setObjectName(QString::number(id));
    list->SetExtendedStyle(list->GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    list->hide();
    return list;
}

// Sub-kinds of a vCenter node that may fall back to the bare page. For others without a registered
// page, ChoosePage returns null and the pane keeps its present page.
bool IsVCenterPageSubKind(uint32_t subKind)
{
    switch (subKind) {
    case SUB_VCENTER_SERVERS:
    case SUB_VC_FOLDER:
    case SUB_VC_VIRTUAL_MACHINE:
    case SUB_VC_PHYSICAL_WORKSTATION:
    case SUB_VC_VIRTUAL_WORKSTATION:
    case SUB_VC_SERVER:
    case SUB_VC_DATACENTER:
    case SUB_VC_VIRTUAL_APP: return true;
    default: return false;
    }
}

void UpdateCommandStates()
{
    if (CCorvisklineApp* app = TheApp()) app->GetCommands().UpdateStates();
}

}  // namespace

CCorvisklineView::CCorvisklineView(CCorvisklineDoc& document, CCommandTable& commands,
                                   std::function<bool()> interactive, QWidget* parent)
    : CPageHost(parent),
      m_document(document),
      m_interactive(std::move(interactive)),
      m_tabs(new QTabBar(this)),
      m_mainList(MakeList<CListCtrlEx>(this, IDC_MAIN_LIST)),
      m_eventLog(MakeList<CEventLogListCtrlEx>(this, IDC_EVENT_LOG_LIST))
{
    setObjectName(QString("IDD_%1").arg(IDD_RIGHT_VIEW));
    m_tabs->setObjectName(QString::number(IDC_PAGE_TABS));
    m_tabs->setExpanding(false);
    m_mainImages.ids = {IDB_ROW_PLAIN, IDB_ROW_GROUP, IDB_ROW_THIRD, IDB_ROW_FOURTH};
    m_mainImages.size = QSize(20, 20);
    m_eventImages.ids = {IDB_ROW_PLAIN};
    m_eventImages.size = QSize(21, 17);
    m_shownNode.Reset();
    // Qt also emits this signal when tabs are added or removed in code, with -1 once none is left,
    // so OnTabChanged has to cope with calls that are not clicks.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) { OnTabChanged(tab); });
    for (CListCtrl* list : {static_cast<CListCtrl*>(m_mainList), static_cast<CListCtrl*>(m_eventLog)}) {
        // A value takes the width the pane has left, so a maximised window shows it whole.
        list->SetFillLastColumn(true);
        connect(list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
            if (m_page) m_page->OnColumnClick(column);
        });
        connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
            // An invalid index is passed on as row -1.
            if (m_page) m_page->OnDoubleClick(m_server, index.isValid() ? index.row() : -1, this);
        });
    }
    m_document.AddView(this);
    // The command table keeps lambdas that capture this view, so they must not be run after the
    // view is gone.
    AddCommands(commands);
    RightPaneWindow().Set(this);
}

CCorvisklineView::~CCorvisklineView()
{
    // Hidden while its members live: a shown pane's lists read its image lists as they hide.
    hide();
    RightPaneWindow().Clear();
    m_document.RemoveView(this);
    // Takes the page off its tab while the lists and the owned pages still exist, as members are
    // destroyed only after this body.
    if (m_page) m_page->SelectTab(-1, m_server, &m_shownNode);
}

// Stores a plain pointer, so the page must outlive the view; AdoptPage is the variant that takes
// ownership. A sub-kind of -1 serves the whole kind, and registering a key again replaces its
// page. Pages registered before InitialUpdate get their controls there.
void CCorvisklineView::SetPageFor(uint32_t kind, int subKind, RightViewPage* page)
{
    m_pages[{kind, subKind}] = page;
    if (m_initialised) {
        page->SetControls(&m_rows, m_mainList, m_eventLog);
        page->ShowList(m_mainList);
    }
}

void CCorvisklineView::AdoptPage(uint32_t kind, int subKind, std::unique_ptr<RightViewPage> page)
{
    // Registers the raw pointer before the move; the page itself stays at the same address, so the
    // map entry remains valid.
    SetPageFor(kind, subKind, page.get());
    m_ownedPages.push_back(std::move(page));
}

void CCorvisklineView::InitialUpdate()
{
    m_barePage.SetControls(&m_rows, m_mainList, m_eventLog);
    m_barePage.ShowList(m_mainList);
    for (const auto& [key, page] : m_pages) {
        page->SetControls(&m_rows, m_mainList, m_eventLog);
        page->ShowList(m_mainList);
    }
    m_mainList->SetImageList(&m_mainImages);
    m_eventLog->SetImageList(&m_eventImages);
    m_mainList->show();
    m_eventLog->hide();
    // Set before the two calls below, since both return at once while it is false.
    m_initialised = true;
    RecalcLayout();
    UpdatePage(nullptr);
}

void CCorvisklineView::RecalcLayout()
{
    if (!m_initialised) return;
    setUpdatesEnabled(false);
    m_tabs->setGeometry(0, 4, width(), m_tabs->count() > 0 ? m_tabs->sizeHint().height() : 0);
    // QRect::bottom() is the last row inside the bar, hence the 1, and 4 pixels of gap follow. A
    // bar 24 high has its bottom at 27 and the lists start at 32; without tabs they start at 8.
    const int top = m_tabs->geometry().bottom() + 1 + 4;
    const QRect area(0, top, width(), std::max(0, height() - top));
    m_mainList->setGeometry(area);
    m_eventLog->setGeometry(area);
    if (m_page) m_page->OnSize(0, width(), height());
    setUpdatesEnabled(true);
    update();
}

void CCorvisklineView::SetPage(RightViewPage* page, CServer* server, bool retab)
{
    // All pages share these rows, so they are cleared before another page, or the same one again,
    // fills them.
    m_rows.clear();
    if (page == m_page) {
        m_server = server;
        // A page that stays and keeps its tabs only refreshes its current tab. With retab it skips
        // the leave step, but its tabs are set up and entered again.
        if (!retab) {
            page->RefreshCurrentTab(server, &m_shownNode);
            return;
        }
    } else {
        // ShowPage has just stored the present time here. Zeroing it keeps the rate limit from
        // holding back the new page's next refresh.
        m_lastRefresh = 0;
        if (m_refreshPending) {
            KillTimer(kRefreshTimer);
            m_refreshPending = false;
        }
        // Must run before m_page and m_server are replaced. The node passed is already the new
        // one, because UpdatePage sets m_shownNode first.
        if (m_page) m_page->LeaveCurrentTab(m_server, &m_shownNode);
        m_page = page;
        m_server = server;
    }
    if (page->SetupTabs(*m_tabs, &m_shownNode) > 0) RecalcLayout();
    page->EnterCurrentTab(server, &m_shownNode);
}

void CCorvisklineView::ShowPage(CServer* server, const TREEITEMDATA* node, RightViewPage* page, bool reload, bool retab)
{
    if (!page) return;
    const uint32_t now = ConsoleClock().GetTickCount();
    // Limits how often the same page refills. With an interval of 5000, a last refresh at 10000
    // and a call at 12000, 2000 is too soon: the call is dropped and a timer set for the full
    // 5000. Further calls in that time find the timer pending and add none.
    if (page == m_page && now - m_lastRefresh < page->GetRefreshInterval()) {
        if (!m_refreshPending) {
            SetTimer(kRefreshTimer, int(page->GetRefreshInterval()));
            m_refreshPending = true;
        }
        return;
    }
    m_lastRefresh = now;
    setUpdatesEnabled(false);
    SetPage(page, server, retab);
    page->SetReloadFlag(reload);
    // An exception that escaped here would leave the pane with its updates switched off.
    try {
        page->FillTab(server, node);
    } catch (...) {
        // A page that failed to fill keeps the rows it had; the pane redraws anyway.
    }
    // The tab bar may have gained its first tab.
    RecalcLayout();
    setUpdatesEnabled(true);
    update();
}

// Looks for a page for the exact sub-kind, then for the whole kind under -1, and otherwise falls
// back to the bare page. Null means that the pane should stay as it is.
RightViewPage* CCorvisklineView::ChoosePage(const TREEITEMDATA& node)
{
    for (const int subKind : {int(node.SubKind), -1})
        if (const auto it = m_pages.find({node.Kind, subKind}); it != m_pages.end()) return it->second;
    if (node.Kind == KIND_VCENTER && !IsVCenterPageSubKind(node.SubKind)) return nullptr;
    return &m_barePage;
}

// Returns true when the update has to wait: a prompt is open and the document has moved to another
// server or node. If the pane still shows the selected node, refreshes go on behind the prompt.
// The flag ensures that many held updates register just one callback.
bool CCorvisklineView::WaitForPrompts()
{
    if (!IsPromptOpen()) return false;
    const TREEITEMDATA& node = m_document.GetSelectedNode();
    if (m_document.GetServer() == m_server.get() && node.Kind == m_shownNode.Kind && node.SubKind == m_shownNode.SubKind &&
        node.Id == m_shownNode.Id && node.Key == m_shownNode.Key)
        return false;
    if (!m_waitingForPrompts) {
        m_waitingForPrompts = true;
        AfterPrompts(*this, [this] {
            // Cleared before OnUpdate, so that the update can wait again if another prompt is open
            // by then.
            m_waitingForPrompts = false;
            OnUpdate();
        });
    }
    return true;
}

// Null changes ask for a refresh that no table change caused; otherwise the rules decide by the
// changed rows.
void CCorvisklineView::UpdatePage(const CDataTable* changes)
{
    if (!m_initialised || WaitForPrompts()) return;
    // Kept because the next line overwrites the shown node, and the retab decision compares the
    // old sub-kind with the new one.
    const TREEITEMDATA previous = m_shownNode;
    m_shownNode = m_document.GetSelectedNode();
    CServer* server = m_document.GetServer();
    if (!server) {
        ShowPage(nullptr, nullptr, &m_barePage, false, false);
        return;
    }
    RightViewPage* page = ChoosePage(m_shownNode);
    if (!page) return;
    const bool bare = page == &m_barePage;
    const int tab = page->GetCurrentTab();
    // The bare page is looked up as kind 0, so it does not follow rules meant for the node's own
    // kind.
    const CPageRefresh rule = ChoosePageRefresh(bare ? 0 : m_shownNode.Kind, m_shownNode.SubKind, tab);
    if (!WantsRefresh(rule, changes)) return;
    const bool retab = rule.retabOnSubKind && previous.SubKind != m_shownNode.SubKind;
    // Some rules want the server the pane already holds rather than the document's; SetPage then
    // stores whichever was passed.
    ShowPage(rule.viewServer ? m_server.get() : server, bare ? nullptr : &m_shownNode, page, ReloadFlag(rule, changes), retab);
}

void CCorvisklineView::OnUpdate()
{
    // Tested before m_server changes, because WaitForPrompts compares it with the document's
    // server to see whether the pane lags behind.
    if (m_initialised && WaitForPrompts()) return;
    m_server = m_document.GetServer();
    // Zero lets this update past the rate limit in ShowPage.
    m_lastRefresh = 0;
    UpdatePage(nullptr);
}

void CCorvisklineView::OnTimer(int id)
{
    if (id != kRefreshTimer) return;
    // The timer serves once: it is stopped and its flag cleared, so that a later refresh that
    // comes too early can start it again.
    KillTimer(kRefreshTimer);
    m_refreshPending = false;
    m_lastRefresh = 0;
    UpdatePage(nullptr);
}

void CCorvisklineView::OnTabChanged(int tab)
{
    if (!m_page || tab < 0) return;
    KillTimer(kRefreshTimer);
    m_refreshPending = false;
    m_lastRefresh = 0;
    // Comes before UpdatePage, which reads the page's current tab to choose the refresh rule.
    m_page->SelectTab(tab, m_server, &m_shownNode);
    UpdatePage(nullptr);
}

void CCorvisklineView::OnServerChange(const std::string& server, const CDataTable& changes)
{
    CServer* current = m_document.GetServer();
    if (!current || current->GetName() != server) return;
    // One row that concerns the shown node is enough; the whole change table is then passed on,
    // once.
    for (int64_t row = 0; row < changes.GetRowCount(); ++row)
        if (ChangeConcernsNode(changes, row, m_shownNode)) {
            UpdatePage(&changes);
            return;
        }
}

void CCorvisklineView::customEvent(QEvent* event)
{
    CPostedMessage* message = AsPostedMessage(event);
    if (!message) return;
    CServer* current = m_document.GetServer();
    const bool isCurrent = current && current->GetName() == message->server;
    switch (message->Number()) {
    case MSG_SERVER_CONNECTED:
        if (isCurrent) UpdatePage(nullptr);
        // The tree has handled the message before us: the commands follow the new state at once.
        UpdateCommandStates();
        break;
    case MSG_SERVER_DISCONNECTED:
        // Only a shown server node is redrawn on a disconnect; other pages keep what they show.
        // The command states are updated whichever server the message names.
        if (isCurrent && m_shownNode.Kind == KIND_SERVER) UpdatePage(nullptr);
        UpdateCommandStates();
        break;
    case MSG_TABLE_CHANGED:
        if (message->rows) OnServerChange(message->server, *message->rows);
        break;
    default: break;
    }
}

void CCorvisklineView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CCorvisklineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_page) m_page->OnContextMenu(this, childAt(event->pos()), event->globalPos());
}

void CCorvisklineView::ForwardSysCommand(int command, intptr_t parameter)
{
    if (m_page) m_page->OnSysCommand(command, parameter);
}

void CCorvisklineView::SetShadowOptions(bool interactive, bool scaled)
{
    // Packs two flags into one number: interactive is 1, scaled is 2, and both together give 3.
    ForwardSysCommand(SC_SHADOW_OPTIONS, (interactive ? 1 : 0) + (scaled ? 2 : 0));
}

void CCorvisklineView::AddCommands(CCommandTable& commands)
{
    const std::pair<int, std::pair<const char*, int>> keys[] = {
        {32826, {"Ctrl-Alt-Del", SC_CTRL_ALT_DEL}}, {32827, {"Ctrl-Esc", SC_CTRL_ESC}},
        {32830, {"Alt-Tab", SC_ALT_TAB}},           {32831, {"Alt-Shift-Tab", SC_ALT_SHIFT_TAB}},
        {32832, {"Alt-Esc", SC_ALT_ESC}},           {32833, {"Alt-Space", SC_ALT_SPACE}}};
    for (const auto& [id, key] : keys) {
        // The lambda runs long after the local array is gone, so it captures a copy of the number
        // and not a reference into the array.
        const int command = key.second;
        commands.Add(id, key.first, [this, command] { ForwardSysCommand(command, 0); },
                     [this] { return CCommandState{m_interactive(), false}; });
    }
    commands.Add(32835, "Go &FullScreen", [this] { ForwardSysCommand(SC_FULL_SCREEN, 0); },
                 [this, &commands] {
                     if (!m_page || m_page == &m_barePage) return CCommandState{false, false};
                     const int tab = m_page->GetCurrentTab();
                     const uint32_t kind = m_page == &m_barePage ? 0 : m_shownNode.Kind;
                     // Full screen belongs to one tab of each kind: tab 5 for terminals and their
                     // groups, tab 8 for terminal servers.
                     if (kind == KIND_TERMINAL || kind == KIND_TERMINAL_GROUP) return CCommandState{tab == 5, false};
                     if (kind == KIND_TERMINAL_SERVER) return CCommandState{tab == 8, false};
                     // Other pages leave the entry as it stands.
                     return CCommandState{commands.Find(32835)->isEnabled(), false};
                 });
    // A server the account may not use is not asked for the print right.
    commands.Add(57607, "&Print", [this] { Print(); },
                 [this] { return CCommandState{m_page && m_page->CanPrint() && !(m_server && m_server->ConnectRefused), false}; });
}

void CCorvisklineView::Print()
{
    // A result other than -1 means that the page has printed itself, and nothing more is done
    // here.
    if (!m_page || m_page->PrintSelf() != -1) return;
    // The print right is asked for only from version 11 on; for older servers, or with no server,
    // printing goes ahead.
    if (m_server && m_server->Version >= 11 && !m_server->HasPermission("Allow Printing")) {
        UserPrompts().MessageBox("You do not have permission to print", "Permission Denied", MB_OK);
        return;
    }
    QPrinter printer;
    if (!UserPrompts().ChoosePrinter(printer)) return;
    QPainter painter;
    if (!painter.begin(&printer)) return;
    CPrintInfo info;
    m_page->OnBeginPrinting(painter, info);
    // maxPage is read again on each turn, so a page can set it while printing. QPrinter starts on
    // its first page, so newPage is called only from page 2 on: three pages need two calls.
    for (info.currentPage = 1; info.currentPage <= info.maxPage; ++info.currentPage) {
        if (info.currentPage > 1) printer.newPage();
        // A page without its own print routine answers -1 and is drawn by OnDraw instead.
        if (m_page->OnPrint(painter, info) == -1) m_page->OnDraw(painter);
    }
    painter.end();
}

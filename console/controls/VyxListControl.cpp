/*
 * The insert variants go through InsertWithRule, which makes sure a report view has a column and
 * widens it before the row goes in. The collecting methods append to the caller's vector without
 * clearing it, and the selection methods build on GetSelectedItems. A move is a delete and a fresh
 * insert of each selected row. Hover relaying is a chain: viewportEvent records the mouse position
 * and sets a timer, and OnTimer turns that position into a signal for the owner.
 */
#include "VyxListControl.h"

#include <QMouseEvent>

namespace {
// The hover tracking's timer.
constexpr int kHoverTimer = 1;
}  // namespace

VyxListControl::VyxListControl(QWidget* parent) : CListCtrl(parent) { viewport()->setMouseTracking(true); }

// The mask names the parts the caller really supplies; the wrappers fill the others with image -1
// or data 0.
int VyxListControl::InsertWithRule(unsigned mask, int index, const std::string& text, int image, intptr_t data)
{
    // A report view shows its rows through columns, so the first insert creates an untitled one of
    // width 0. Its width then comes from AutoSizeColumn, which is why this step stands before the
    // sizing.
    if (IsReportView() && GetColumnCount() == 0) CListCtrl::InsertColumn(0, "", LVCFMT_LEFT, 0);
    if (m_autoFit) AutoSizeColumn(0, text);
    return CListCtrl::InsertItem(mask, index, text, image, data);
}

int VyxListControl::InsertItem(int index, const std::string& text) { return InsertWithRule(LVIF_TEXT, index, text, -1, 0); }

int VyxListControl::InsertImageItem(int index, const std::string& text, int image)
{
    return InsertWithRule(LVIF_TEXT | LVIF_IMAGE, index, text, image, 0);
}

int VyxListControl::InsertDataItem(int index, const std::string& text, intptr_t data)
{
    return InsertWithRule(LVIF_TEXT | LVIF_PARAM, index, text, -1, data);
}

int VyxListControl::InsertDataImageItem(int index, const std::string& text, intptr_t data, int image)
{
    return InsertWithRule(LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE, index, text, image, data);
}

int VyxListControl::AddItem(const std::string& text, intptr_t data) { return InsertDataItem(GetItemCount(), text, data); }

bool VyxListControl::AddItems(const std::vector<std::string>& texts, const std::vector<intptr_t>* data)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        // With three texts and two data values, two items are added and the third round returns
        // false. Without a data vector each item gets 0.
        if (data && i >= data->size()) return false;
        AddItem(texts[i], data ? (*data)[i] : 0);
    }
    return true;
}

bool VyxListControl::SetItemText(int item, int subItem, const std::string& text)
{
    if (m_autoFit) AutoSizeColumn(subItem, text);
    return CListCtrl::SetItemText(item, subItem, text);
}

void VyxListControl::GetAllTexts(std::vector<std::string>& texts) const
{
    for (int item = 0; item < GetItemCount(); ++item) texts.push_back(GetItemText(item));
}

// The first entry of the selection list, or -1 when nothing is selected.
int VyxListControl::GetSelectedItem() const
{
    const std::vector<int> selected = GetSelectedItems();
    return selected.empty() ? -1 : selected.front();
}

void VyxListControl::GetAllItemData(std::vector<intptr_t>& data) const
{
    for (int item = 0; item < GetItemCount(); ++item) data.push_back(GetItemData(item));
}

void VyxListControl::GetSelectedItemData(std::vector<intptr_t>& data) const
{
    for (const int item : GetSelectedItems()) data.push_back(GetItemData(item));
}

void VyxListControl::DeleteSelectedItems()
{
    const std::vector<int> selected = GetSelectedItems();
    // Back to front, because deleting a row shifts the rows after it down by one. With 1 and 3
    // selected, deleting 1 first would turn 3 into 2. This relies on GetSelectedItems giving
    // ascending indexes.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) DeleteItem(*it);
}

void VyxListControl::DeleteAllColumns()
{
    while (GetColumnCount() > 0) DeleteColumn(0);
}

void VyxListControl::AutoSizeColumn(int column, const std::string& text)
{
    if (!IsReportView()) return;
    // The padding leaves room for an image when there is an image list: a text 80 wide wants 96
    // without images and 116 with them.
    const int wanted = GetStringWidth(text) + (GetImageList() ? 36 : 16);
    // Columns grow here but never shrink, so a short text leaves the width set by a longer one.
    if (GetColumnWidth(column) < wanted) SetColumnWidth(column, wanted);
}

void VyxListControl::AutoSizeColumnToItems(int column)
{
    for (int item = 0; item < GetItemCount(); ++item) AutoSizeColumn(column, GetItemText(item));
}

const CImageList* VyxListControl::SetImageList(const CImageList* images)
{
    const CImageList* previous = CListCtrl::SetImageList(images);
    // A new image list changes the padding AutoSizeColumn adds, so the texts already in column 0
    // are measured again.
    if (m_autoFit) AutoSizeColumnToItems(0);
    return previous;
}

void VyxListControl::MoveSelectedUp() { MoveSelected(-1); }

void VyxListControl::MoveSelectedDown() { MoveSelected(1); }

// Each selected item one place on, the walk starting at the end it moves towards; nothing moves
// when a selected item already stands at that end.
void VyxListControl::MoveSelected(int step)
{
    const int count = GetItemCount();
    const int first = step > 0 ? count - 1 : 0;
    std::vector<int> moved;
    // Moving up walks from index 0 upwards, moving down from the last index downwards, so a row
    // lands on a place the walk has already passed. With A B C D and 1 and 2 selected, moving up
    // puts B at 0, then C at 1, giving B C A D.
    for (int j = first; j >= 0 && j < count; j -= step) {
        if (!IsItemSelected(j)) continue;
        if (moved.empty() && j == first) return;
        // Read before the delete, after which index j no longer refers to this item.
        const int image = GetItemImage(j, 0);
        const intptr_t data = GetItemData(j);
        const std::string text = GetItemText(j);
        // The list's own delete: the item comes back at once with the same data.
        CListCtrl::DeleteItem(j);
        InsertDataImageItem(j + step, text, data, image);
        moved.push_back(j + step);
    }
    // The reinserted rows are selected at their new indexes, which later steps of the walk do not
    // disturb.
    for (const int item : moved) SetItemSelected(item, true);
    viewport()->update();
    setFocus();
}

// The owner is held as a plain pointer, so it must stay alive while hovers are relayed; with a
// null owner OnTimer emits nothing.
void VyxListControl::SetHoverRelay(QWidget* owner, bool relay)
{
    m_owner = owner;
    m_relay = relay;
}

bool VyxListControl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        m_mouse = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The hover comes once the mouse rests for the hover time.
        if (m_relay) SetTimer(kHoverTimer, m_hoverTime);
    } else if (event->type() == QEvent::Leave) {
        // Without this the timer could still report a hover after the mouse has left.
        KillTimer(kHoverTimer);
        if (m_relay) emit mouseLeave();
    }
    return CListCtrl::viewportEvent(event);
}

// The hover request repeats while tracking; a hover where the last one was is not relayed.
void VyxListControl::OnTimer(int)
{
    const QPoint at = m_mouse;
    if (at != m_lastHover && m_relay && m_owner) emit mouseHover(m_owner->mapFromGlobal(viewport()->mapToGlobal(at)));
    m_lastHover = at;
}

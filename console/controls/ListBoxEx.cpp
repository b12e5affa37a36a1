/*
 * Keeps a vector of row items in step with the rows of a list widget, whose own rows are empty
 * strings that only give the count. The delegate sends measuring and painting back to the list,
 * which passes them to the item at the same index. Drawing an item places and shows its control,
 * after which the container's mask is rebuilt from the controls now showing. Removals reach the
 * vector through the model's signals, and focus and selection follow each other through the event
 * filter and the current row signal.
 */
#include "ListBoxEx.h"

#include "ListBoxExItemEdit.h"
#include "ListBoxExItemList.h"
#include "ListBoxExItemString.h"

#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kMaxRowHeight = 255;

class CListBoxExDelegate final : public QStyledItemDelegate
{
public:
    explicit CListBoxExDelegate(CListBoxEx& list) : QStyledItemDelegate(&list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(m_list.viewport()->width(), m_list.MeasureItem(index.row()));
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Items change the pen as they draw; saving the painter keeps that from reaching the next
        // row.
        painter->save();
        m_list.DrawRow(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
        painter->restore();
    }

private:
    CListBoxEx& m_list;
};

}  // namespace

CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent), m_container(new QWidget(viewport()))
{
    m_container->setObjectName("ControlContainer");
    m_container->setGeometry(viewport()->rect());
    m_container->setFocusPolicy(Qt::NoFocus);
    setItemDelegate(new CListBoxExDelegate(*this));
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // The items go just before the model drops its rows, so the indexes in the signal still match
    // the vector.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { OnRowsRemoved(first, last); });
    // Clearing the list resets the model without a removal signal. With no items the last index is
    // -1, which OnRowsRemoved turns away.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { OnRowsRemoved(0, int(m_items.size()) - 1); });
    // Selecting a row with a control hands the control the keyboard focus.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (QWidget* control = GetControl(row)) control->setFocus();
    });
    UpdateContainer();
}

CListBoxEx::~CListBoxEx()
{
    // The list widget empties its model as it goes, after this object's part is gone.
    disconnect(model(), nullptr, this, nullptr);
    // The controls are owned by the items but are also children of the container, so they go
    // before the base class deletes the container and whatever children it still has.
    m_items.clear();
}

int CListBoxEx::Add(std::unique_ptr<CListBoxExItem> item)
{
    if (QWidget* control = item->GetControl()) {
        if (m_font) control->setFont(*m_font);
        control->installEventFilter(this);
    }
    const int index = int(m_items.size());
    // The item is stored before its row is added, since the new row may be measured at once and
    // MeasureItem gives 0 for an index without an item.
    m_items.push_back(std::move(item));
    addItem(QString());
    return index;
}

int CListBoxEx::AddString(const std::string& caption) { return Add(std::make_unique<CListBoxExItemString>(caption)); }

int CListBoxEx::AddEdit(const std::string& caption, const QRect& rect)
{
    return Add(std::make_unique<CListBoxExItemEdit>(caption, m_container, int(m_items.size()), rect, fontMetrics()));
}

int CListBoxEx::AddList(const std::string& caption, const QRect& rect)
{
    return Add(std::make_unique<CListBoxExItemList>(caption, m_container, int(m_items.size()), rect, fontMetrics()));
}

CListBoxExItem* CListBoxEx::GetItem(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
}

QWidget* CListBoxEx::GetControl(int index) const
{
    const CListBoxExItem* item = GetItem(index);
    return item ? item->GetControl() : nullptr;
}

void CListBoxEx::SetCaptionWidth(int width)
{
    m_captionWidth = width;
    for (const auto& item : m_items) item->SetCaptionWidth(width);
    viewport()->update();
}

void CListBoxEx::SetListFont(const QFont& font)
{
    // Kept so that Add can give the same font to controls of rows added later.
    m_font = font;
    setFont(font);
    m_container->setFont(font);
    for (const auto& item : m_items)
        if (QWidget* control = item->GetControl()) control->setFont(font);
    doItemsLayout();
}

QSize CListBoxEx::GetItemExtent(int index) const
{
    const CListBoxExItem* item = GetItem(index);
    return item ? item->GetCaptionExtent(fontMetrics()) : QSize();
}

int CListBoxEx::MeasureItem(int index) const
{
    const CListBoxExItem* item = GetItem(index);
    // A control 300 pixels high measures 304 with its margin and is cut to 255.
    return item ? std::min(kMaxRowHeight, item->Measure(fontMetrics()).height()) : 0;
}

void CListBoxEx::DrawRow(QPainter& painter, const QRect& rect, int index, bool selected)
{
    CListBoxExItem* item = GetItem(index);
    if (!item) return;
    item->Draw(CListBoxExDraw{&painter, rect, selected, !isEnabled()}, fontMetrics());
    // Drawing may have moved or shown the row's control, so the mask has to be worked out again.
    UpdateContainer();
}

void CListBoxEx::OnRowsRemoved(int first, int last)
{
    if (first < 0 || last < first || first >= int(m_items.size())) return;
    // The end is clipped to the vector: with 5 items, rows 3 to 9 erase items 3 and 4. Erasing an
    // item also deletes its control.
    m_items.erase(m_items.begin() + first, m_items.begin() + std::min(last + 1, int(m_items.size())));
    UpdateContainer();
}

void CListBoxEx::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // Scrolling the viewport carries its child widgets along, so the container is put back over
    // the visible area.
    m_container->move(0, 0);
    // The focus leaving a hidden control must not select (and scroll back to) another row.
    m_hiding = true;
    for (const auto& item : m_items)
        if (QWidget* control = item->GetControl()) control->hide();
    m_hiding = false;
    UpdateContainer();
    viewport()->update();
}

void CListBoxEx::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    m_container->setGeometry(viewport()->rect());
}

bool CListBoxEx::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only watched and still reaches the control. The current row check ends the
    // round trip, as selecting a row focuses its control again.
    if (event->type() == QEvent::FocusIn && !m_hiding)
        for (size_t row = 0; row < m_items.size(); ++row)
            if (m_items[row]->GetControl() == watched && currentRow() != int(row)) setCurrentRow(int(row));
    return QListWidget::eventFilter(watched, event);
}

void CListBoxEx::UpdateContainer()
{
    QRegion shown;
    // isHidden() asks about the control's own flag. isVisible() would be false for every control
    // while the container is hidden, and the container would then never be shown again.
    for (const auto& item : m_items)
        if (const QWidget* control = item->GetControl(); control && !control->isHidden()) shown += control->geometry();
    if (shown.isEmpty()) {
        m_container->hide();
        return;
    }
    m_container->setMask(shown);
    m_container->show();
}

/*
 * A list control with Windows-style calls on top of a tree view. The calls change the items and
 * columns held by the model, whose notifications keep the view in step; the view reads back
 * through the model, which asks the list for the text and image to display. Each cell is first
 * offered to DrawCell and otherwise drawn the standard way. In owner-data mode the model keeps a
 * row count in place of the items. The last column may be stretched over free space: m_lastWidth
 * holds the width set for it, and m_filling marks the list's own resizing.
 */
#include "ListCtrl.h"

#include <QAbstractTableModel>
#include <QHelpEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>
#include <functional>

// The items and columns of one list.
class CListModel final : public QAbstractTableModel
{
public:
    // Both vectors may be shorter than the number of columns: a text past the end reads as empty
    // and an image past the end as -1.
    struct Item
    {
        std::vector<std::string> texts;
        std::vector<int> images;
        intptr_t data = 0;
    };
    struct Column
    {
        std::string heading;
        int format = LVCFMT_LEFT;
    };

    explicit CListModel(CListCtrl& list) : m_list(list) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table's cells have no children; rows and columns exist only under the root.
        if (parent.isValid()) return 0;
        return ownerData ? itemCount : int(items.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        if (parent.isValid()) return 0;
        // Without columns a list view still needs one for its items to show in, so the model
        // reports one that has no entry in columns. A report view without columns reports none.
        return m_list.IsReportView() ? int(columns.size()) : std::max(1, int(columns.size()));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        switch (role) {
        case Qt::DisplayRole:
            return ToQ(m_list.GetDisplayText(index.row(), index.column()));
        case Qt::DecorationRole: {
            if (!m_list.GetImageList()) return {};
            const QPixmap picture = m_list.GetImageList()->Get(m_list.GetDisplayImage(index.row(), index.column()));
            // An empty variant, unlike an empty picture, makes the delegate reserve no room for an
            // image.
            return picture.isNull() ? QVariant() : QVariant(picture);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Alignment(index.column()) | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= int(columns.size())) return {};
        if (role == Qt::DisplayRole) return ToQ(columns[size_t(section)].heading);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Alignment(section) | Qt::AlignVCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

    Qt::Alignment Alignment(int column) const
    {
        // The column reported without an entry is aligned left. The format is a set of flags, so
        // it is tested by bits, centre before right.
        const int format = column < int(columns.size()) ? columns[size_t(column)].format : LVCFMT_LEFT;
        if (format & LVCFMT_CENTER) return Qt::AlignHCenter;
        if (format & LVCFMT_RIGHT) return Qt::AlignRight;
        return Qt::AlignLeft;
    }
    bool HasItem(int item) const { return item >= 0 && item < int(items.size()); }
    void Changed(int item, int column) { emit dataChanged(index(item, column), index(item, column)); }

    void InsertColumn(int column, Column value)
    {
        // The first column of a list view takes the place of the one already reported. The count
        // stays at 1, so announcing an insertion would be wrong and the model is reset instead.
        const bool shown = m_list.IsReportView() || !columns.empty();
        if (shown) beginInsertColumns({}, column, column);
        else beginResetModel();
        columns.insert(columns.begin() + column, std::move(value));
        for (Item& item : items) {
            // Later texts move along with their columns: {a, b} with a column inserted at 1
            // becomes {a, "", b}, while {a} with one inserted at 3 stays as it is.
            if (int(item.texts.size()) >= column) item.texts.insert(item.texts.begin() + column, std::string());
            if (int(item.images.size()) >= column) item.images.insert(item.images.begin() + column, -1);
        }
        if (shown) endInsertColumns();
        else endResetModel();
    }
    void RemoveColumn(int column)
    {
        // The counterpart of InsertColumn: a list view that loses its last real column still
        // reports one, so this too is a reset.
        const bool last = columns.size() == 1 && !m_list.IsReportView();
        if (last) beginResetModel();
        else beginRemoveColumns({}, column, column);
        columns.erase(columns.begin() + column);
        for (Item& item : items) {
            if (int(item.texts.size()) > column) item.texts.erase(item.texts.begin() + column);
            if (int(item.images.size()) > column) item.images.erase(item.images.begin() + column);
        }
        if (last) endResetModel();
        else endRemoveColumns();
    }
    void InsertRow(int row, Item item)
    {
        beginInsertRows({}, row, row);
        items.insert(items.begin() + row, std::move(item));
        endInsertRows();
    }
    void RemoveRow(int row)
    {
        beginRemoveRows({}, row, row);
        items.erase(items.begin() + row);
        endRemoveRows();
    }
    void RemoveAll()
    {
        beginResetModel();
        items.clear();
        endResetModel();
    }
    void SetCount(int count)
    {
        beginResetModel();
        // From here on the row count comes from itemCount and the stored items are no longer
        // counted. A negative count becomes 0.
        ownerData = true;
        itemCount = std::max(0, count);
        endResetModel();
    }
    // Moves rows without telling the view where each one went, so the caller has to carry the
    // selection over itself.
    void Relayout(const std::function<void()>& change)
    {
        emit layoutAboutToBeChanged();
        change();
        emit layoutChanged();
    }
    // For changes that may alter the number of columns or rows at once; the change runs between
    // the two notifications.
    void Reset(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

    std::vector<Item> items;
    std::vector<Column> columns;
    bool ownerData = false;
    int itemCount = 0;

private:
    CListCtrl& m_list;
};

namespace {

// Hands every cell to the list's own drawing first.
class CListDelegate final : public QStyledItemDelegate
{
public:
    explicit CListDelegate(CListCtrl& list) : QStyledItemDelegate(&list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Whatever DrawCell does to the painter is undone before the standard drawing uses it.
        painter->save();
        const bool drawn = m_list.DrawCell(*painter, option, index.row(), index.column());
        painter->restore();
        if (!drawn) QStyledItemDelegate::paint(painter, option, index);
    }

private:
    CListCtrl& m_list;
};

}  // namespace

CListCtrl::CListCtrl(QWidget* parent) : QTreeView(parent), m_model(std::make_unique<CListModel>(*this))
{
    setModel(m_model.get());
    setItemDelegate(new CListDelegate(*this));
    // These settings make the tree look like a flat list: no branch marks, no expanding and no
    // indentation.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(false);
    // Lets a column be made 0 wide; the header would otherwise hold it to the style's minimum.
    header()->setMinimumSectionSize(0);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Without this the list's own stretching would come back here and be stored as the width
        // the user set.
        if (m_filling) return;
        // A drag of the last column sets its width; any other column changes what is left.
        if (IsFilledColumn(column)) m_lastWidth = width;
        FillLastColumn();
    });
}

CListCtrl::~CListCtrl()
{
    // The view lets go of the model before the model goes.
    setModel(nullptr);
}

void CListCtrl::SetReportView(bool report)
{
    // The column count depends on m_report, so the flag changes inside a model reset.
    m_model->Reset([&] { m_report = report; });
    setHeaderHidden(!report);
    FitListColumn();
}

void CListCtrl::FitListColumn()
{
    // A list view without columns shows each item's whole text across the list, not in the
    // header's default section width; columns given keep their widths.
    header()->setStretchLastSection(!m_report && m_model->columns.empty());
}

bool CListCtrl::IsOwnerData() const { return m_model->ownerData; }

int CListCtrl::InsertColumn(int column, const std::string& heading, int format, int width)
{
    const int count = GetColumnCount();
    if (column < 0) return -1;
    // An index past the end appends: with 2 columns, 9 becomes 2, and that is the index returned.
    column = std::min(column, count);
    // A filled last column that stops being the last goes back to the width set for it.
    if (column == count && IsFilledColumn(count - 1)) {
        m_filling = true;
        header()->resizeSection(count - 1, m_lastWidth);
        m_filling = false;
    }
    m_model->InsertColumn(column, CListModel::Column{heading, format});
    FitListColumn();
    // The new column is now the last, so its width is recorded before FillLastColumn reads it to
    // stretch the column.
    if (GetColumnCount() == column + 1) m_lastWidth = std::max(0, width);
    if (m_model->columnCount() > column) header()->resizeSection(column, std::max(0, width));
    FillLastColumn();
    return column;
}

bool CListCtrl::DeleteColumn(int column)
{
    if (column < 0 || column >= GetColumnCount()) return false;
    // Worked out before the removal, while the column still counts.
    const bool wasLast = column == GetColumnCount() - 1;
    // The column before a removed last one becomes the last at the width it has.
    if (wasLast && column > 0) m_lastWidth = header()->sectionSize(column - 1);
    m_model->RemoveColumn(column);
    FitListColumn();
    FillLastColumn();
    return true;
}

int CListCtrl::GetColumnCount() const { return int(m_model->columns.size()); }

std::string CListCtrl::GetColumnHeading(int column) const
{
    if (column < 0 || column >= GetColumnCount()) return {};
    return m_model->columns[size_t(column)].heading;
}

int CListCtrl::GetColumnFormat(int column) const
{
    if (column < 0 || column >= GetColumnCount()) return LVCFMT_LEFT;
    return m_model->columns[size_t(column)].format;
}

int CListCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= m_model->columnCount()) return 0;
    // Gives the width set, not the one shown: a last column set to 80 and stretched to 200 answers
    // 80.
    if (IsFilledColumn(column)) return m_lastWidth;
    return header()->sectionSize(column);
}

void CListCtrl::SetColumnWidth(int column, int width)
{
    // For a filled last column the header's resize signal stores the new width in m_lastWidth and
    // then stretches the column again.
    if (column >= 0 && column < m_model->columnCount()) header()->resizeSection(column, std::max(0, width));
}

void CListCtrl::SetFillLastColumn(bool fill)
{
    // Taken only when filling is switched on: once it is on, the header holds the stretched width.
    // Switching it off leaves the column as wide as it is.
    if (fill && !m_fillLast && GetColumnCount() > 0) m_lastWidth = header()->sectionSize(GetColumnCount() - 1);
    m_fillLast = fill;
    FillLastColumn();
}

bool CListCtrl::IsFilledColumn(int column) const
{
    // The count check makes this false for -1, which callers pass when there are no columns.
    return m_fillLast && m_report && GetColumnCount() > 0 && column == GetColumnCount() - 1;
}

void CListCtrl::FillLastColumn()
{
    const int last = GetColumnCount() - 1;
    if (!IsFilledColumn(last)) return;
    int others = 0;
    for (int column = 0; column < last; ++column) others += header()->sectionSize(column);
    // In a viewport of 500 with 200 taken by the others, a last column set to 100 becomes 300.
    // With 450 taken it stays at 100, and the list scrolls sideways.
    const int width = std::max(m_lastWidth, viewport()->width() - others);
    if (header()->sectionSize(last) == width) return;
    m_filling = true;
    header()->resizeSection(last, width);
    m_filling = false;
}

void CListCtrl::SetEmptyText(const std::string& text)
{
    m_emptyText = text;
    viewport()->update();
}

void CListCtrl::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the text lies on top of its background.
    QTreeView::paintEvent(event);
    if (m_emptyText.empty() || GetItemCount() > 0) return;
    // A scroll area's paint event is for its viewport, so the painter has to open on that and not
    // on the list itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    constexpr int kMargin = 6;
    painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ToQ(m_emptyText));
}

void CListCtrl::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    FillLastColumn();
}

bool CListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? ToQ(GetDisplayText(index.row(), index.column())) : QString();
    const QRect cell = visualRect(index);
    // The text's room: the cell less its margins and, when it has one, its image.
    const bool image = m_images && !m_images->Get(GetDisplayImage(index.row(), index.column())).isNull();
    // A cell of 100 with a 16 pixel image leaves 100 - 8 - 20 = 72 for the text.
    const int room = cell.width() - 8 - (image ? m_images->size.width() + 4 : 0);
    QFont bold = font();
    bold.setBold(true);
    // Only text that does not fit gets a tip. It is measured in bold, usually the wider form, so a
    // text that just fits in the normal weight may get one too.
    if (!text.isEmpty() && QFontMetrics(bold).horizontalAdvance(text) > room)
        QToolTip::showText(help->globalPos(), text, viewport(), cell);
    else
        QToolTip::hideText();
    return true;
}

int CListCtrl::InsertItem(unsigned mask, int index, const std::string& text, int image, intptr_t data)
{
    if (IsOwnerData()) {
        if (index < 0) return -1;
        index = std::min(index, GetItemCount());
        // Only the count grows here: the text, image and data given are not stored.
        m_model->SetCount(GetItemCount() + 1);
        return index;
    }
    if (index < 0) return -1;
    index = std::min(index, GetItemCount());
    CListModel::Item item;
    // The mask decides which arguments count. An image left out is not stored and so reads as -1,
    // and data left out stays 0.
    if (mask & LVIF_TEXT) item.texts.push_back(text);
    if (mask & LVIF_IMAGE) item.images.push_back(image);
    if (mask & LVIF_PARAM) item.data = data;
    m_model->InsertRow(index, std::move(item));
    return index;
}

bool CListCtrl::DeleteItem(int item)
{
    if (IsOwnerData()) {
        // The index is only checked against the count; the list then has one row fewer, whichever
        // row was named.
        if (item < 0 || item >= GetItemCount()) return false;
        m_model->SetCount(GetItemCount() - 1);
        return true;
    }
    if (!m_model->HasItem(item)) return false;
    m_model->RemoveRow(item);
    return true;
}

void CListCtrl::DeleteAllItems()
{
    if (IsOwnerData()) m_model->SetCount(0);
    else m_model->RemoveAll();
}

int CListCtrl::GetItemCount() const { return m_model->rowCount(); }

bool CListCtrl::SetItemText(int item, int subItem, const std::string& text)
{
    // Column 0 is accepted even before there are columns, so that a plain list view can hold its
    // texts.
    if (!m_model->HasItem(item) || subItem < 0 || subItem >= std::max(1, GetColumnCount())) return false;
    auto& texts = m_model->items[size_t(item)].texts;
    // Skipped columns are filled with empty texts: setting column 2 of {a} to x gives {a, "", x}.
    if (int(texts.size()) <= subItem) texts.resize(size_t(subItem) + 1);
    texts[size_t(subItem)] = text;
    m_model->Changed(item, subItem);
    return true;
}

std::string CListCtrl::GetItemText(int item, int subItem) const
{
    if (!m_model->HasItem(item) || subItem < 0) return {};
    const auto& texts = m_model->items[size_t(item)].texts;
    return subItem < int(texts.size()) ? texts[size_t(subItem)] : std::string();
}

bool CListCtrl::SetItemImage(int item, int subItem, int image)
{
    if (!m_model->HasItem(item) || subItem < 0 || subItem >= std::max(1, GetColumnCount())) return false;
    auto& images = m_model->items[size_t(item)].images;
    // Gaps are filled with -1, as 0 would name the first picture of the image list.
    if (int(images.size()) <= subItem) images.resize(size_t(subItem) + 1, -1);
    images[size_t(subItem)] = image;
    m_model->Changed(item, subItem);
    return true;
}

int CListCtrl::GetItemImage(int item, int subItem) const
{
    if (!m_model->HasItem(item) || subItem < 0) return -1;
    const auto& images = m_model->items[size_t(item)].images;
    return subItem < int(images.size()) ? images[size_t(subItem)] : -1;
}

bool CListCtrl::SetItemData(int item, intptr_t data)
{
    if (!m_model->HasItem(item)) return false;
    m_model->items[size_t(item)].data = data;
    return true;
}

intptr_t CListCtrl::GetItemData(int item) const
{
    return m_model->HasItem(item) ? m_model->items[size_t(item)].data : 0;
}

bool CListCtrl::IsItemSelected(int item) const
{
    return item >= 0 && item < GetItemCount() && selectionModel()->isRowSelected(item, {});
}

void CListCtrl::SetItemSelected(int item, bool selected)
{
    if (item < 0 || item >= GetItemCount()) return;
    // isRowSelected() wants every column of the row selected, so the whole row is selected or
    // cleared, not just its first cell.
    selectionModel()->select(m_model->index(item, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                          QItemSelectionModel::Rows);
}

std::vector<int> CListCtrl::GetSelectedItems() const
{
    std::vector<int> items;
    for (int item = 0; item < GetItemCount(); ++item)
        if (IsItemSelected(item)) items.push_back(item);
    return items;
}

// The comparison gets the data values of two items, and a negative answer puts the first one
// ahead; items that compare equal keep their order. The selection is carried over by data value,
// so it follows the items as long as those values differ. An owner-data list is left alone, as it
// has no stored items to order.
void CListCtrl::SortItems(PFNLVCOMPARE compare, intptr_t param)
{
    if (IsOwnerData()) return;
    std::vector<intptr_t> selected;
    for (const int item : GetSelectedItems()) selected.push_back(GetItemData(item));
    // Cleared before the items move, since the selection would otherwise stay on the old row
    // numbers.
    selectionModel()->clearSelection();
    m_model->Relayout([&] {
        std::stable_sort(m_model->items.begin(), m_model->items.end(),
                         [&](const CListModel::Item& a, const CListModel::Item& b) { return compare(a.data, b.data, param) < 0; });
    });
    for (int item = 0; item < GetItemCount(); ++item)
        if (std::find(selected.begin(), selected.end(), GetItemData(item)) != selected.end()) SetItemSelected(item, true);
    viewport()->update();
}

const CImageList* CListCtrl::SetImageList(const CImageList* images)
{
    const CImageList* previous = m_images;
    // Only the pointer is kept, so the image list must live for as long as it is set here. The
    // caller gets the former one back.
    m_images = images;
    if (images) setIconSize(images->size);
    viewport()->update();
    return previous;
}

int CListCtrl::GetStringWidth(const std::string& text) const { return fontMetrics().horizontalAdvance(ToQ(text)); }

QRect CListCtrl::GetSubItemRect(int item, int subItem, int code) const
{
    if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= m_model->columnCount()) return {};
    QRect cell = visualRect(m_model->index(item, subItem));
    if (subItem == 0 && code == LVIR_BOUNDS) {
        // The list view answers the whole row for column 0.
        const int last = m_model->columnCount() - 1;
        cell = cell.united(visualRect(m_model->index(item, last)));
        return cell;
    }
    const int imageWidth = m_images ? m_images->size.width() : 0;
    // For a cell from 10 to 109 and 16 pixel images the icon covers 10 to 25 and the label 26 to
    // 109. Without an image list the icon is 0 wide and the label is the whole cell; in a cell
    // narrower than the image the icon is cut to the cell.
    const QRect icon(cell.left(), cell.top(), std::min(imageWidth, cell.width()), cell.height());
    if (code == LVIR_ICON) return icon;
    if (code == LVIR_LABEL) return QRect(QPoint(icon.left() + icon.width(), cell.top()), cell.bottomRight());
    return cell;
}

// The first call turns the list into an owner-data one. Each call resets the model, which also
// drops the selection.
void CListCtrl::SetItemCount(int count) { m_model->SetCount(count); }

// Answering false leaves the cell to the delegate's standard drawing; true would mean that it has
// been painted already.
bool CListCtrl::DrawCell(QPainter&, const QStyleOptionViewItem&, int, int) { return false; }

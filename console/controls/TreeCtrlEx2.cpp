/*
 * Builds the visible tree from the ids in m_tree and takes each node's text and type from m_rows.
 * Fill first indexes the rows by id, then adds the nodes through InsertChildren, then sorts every
 * level. Sorting comes back through Item's comparison to CompareByTypeAndText, which finds its
 * rows with FindRow and that same index. The data pointers and column names must therefore be set
 * before Fill and stay valid through it. Walks over the nodes use their own list of pending items,
 * so a deep tree does not use up the call stack.
 */
#include "TreeCtrlEx2.h"

#include "DataTable.h"
#include "ImageList.h"
#include "QtText.h"
#include "Tree.h"
#include "TreeIds.h"
#include "TreeItems.h"

#include <QMouseEvent>

#include <algorithm>

namespace {
constexpr int kIdRole = Qt::UserRole;
}  // namespace

// A node of the picker, sorted by its control's order.
class CTreeCtrlEx2::Item : public QTreeWidgetItem
{
public:
    // Qt calls this while sorting children. The cast holds because these items are only created by
    // CTreeCtrlEx2 for itself.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        auto* tree = static_cast<const CTreeCtrlEx2*>(treeWidget());
        return tree->CompareByTypeAndText(GetItemId(this), GetItemId(&other)) < 0;
    }
};

CTreeCtrlEx2::CTreeCtrlEx2(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Fill sorts once after all nodes are in, so the widget must not reorder them while they are
    // being added.
    setSortingEnabled(false);
}

CTreeCtrlEx2::~CTreeCtrlEx2()
{
    // Listeners must not hear of selection changes caused by the deletion while the control is
    // being destroyed.
    blockSignals(true);
    DeleteAllItems(*this);
}

// Gives -1 for a null node and for one whose id was never set or was cleared by FreeItemData.
int64_t CTreeCtrlEx2::GetItemId(const QTreeWidgetItem* node)
{
    const QVariant id = node ? node->data(0, kIdRole) : QVariant();
    return id.isValid() ? id.toLongLong() : -1;
}

QIcon CTreeCtrlEx2::Icon(int index) const
{
    return m_imageList ? QIcon(CatalogImageAt(*m_imageList, index)) : QIcon();
}

void CTreeCtrlEx2::Fill(const std::string& rootText, int64_t rootId)
{
    m_rootText = rootText;
    m_rowOf.clear();
    if (m_rows && m_rows->FindColumn(m_idColumn)) {
        const int64_t position = m_rows->FindColumnIndex(m_idColumn);
        // Going from the last row to the first lets the earliest row win for a duplicate id: with
        // id 5 in rows 2 and 7, the index ends up holding 2.
        for (int64_t row = m_rows->GetRowCount() - 1; row >= 0; --row) m_rowOf[m_rows->GetInt64At(row, position)] = row;
    }
    if (m_imageList) setIconSize(QSize(20, 20));
    QTreeWidgetItem* top = invisibleRootItem();
    if (!rootText.empty()) {
        auto* root = new Item;  // the parent takes it over
        root->setText(0, ToQ(rootText));
        root->setData(0, kIdRole, QVariant::fromValue<qint64>(rootId));
        root->setIcon(0, Icon(0));
        (topLevelItemCount() > 0 ? topLevelItem(0) : invisibleRootItem())->addChild(root);
        top = root;
    }
    // The root of m_tree is not shown itself; only its children appear, below the root text or at
    // the top level.
    if (m_tree) InsertChildren(top, m_tree->GetRoot());
    if (top != invisibleRootItem()) top->setExpanded(true);
    // Every level sorted, top down and without recursion.
    std::vector<QTreeWidgetItem*> pending{invisibleRootItem()};
    while (!pending.empty()) {
        QTreeWidgetItem* node = pending.back();
        pending.pop_back();
        if (node->childCount() > 1) node->sortChildren(0, Qt::AscendingOrder);
        for (int i = 0; i < node->childCount(); ++i) pending.push_back(node->child(i));
    }
}

void CTreeCtrlEx2::InsertChildren(QTreeWidgetItem* parent, const CTreeNode* node)
{
    if (!node) return;
    // Without all of these, every node gets image 0 instead of one chosen by its type.
    const bool typed = m_imageList && m_typeImages && !m_typeColumn.empty() && m_rows && m_rows->FindColumn(m_typeColumn);
    // Each pair joins a widget item to the tree node whose children go below it. A null parent
    // means the top level.
    std::vector<std::pair<QTreeWidgetItem*, const CTreeNode*>> pending{{parent ? parent : invisibleRootItem(), node}};
    while (!pending.empty()) {
        auto [into, from] = pending.back();
        pending.pop_back();
        for (const CTreeNode* child = from->GetFirstChild(); child; child = child->GetNextSibling()) {
            const int64_t row = FindRow(child->GetId());
            auto* item = new Item;  // the parent takes it over
            item->setText(0, row >= 0 && m_rows->FindColumn(m_textColumn) ? ToQ(m_rows->GetString(row, m_textColumn)) : QString());
            int image = 0;
            if (typed) image = row >= 0 ? m_typeImages->FindNoCase(m_rows->GetString(row, m_typeColumn)) : -1;
            item->setIcon(0, Icon(image));
            item->setData(0, kIdRole, QVariant::fromValue<qint64>(child->GetId()));
            into->addChild(item);
            if (child->GetChildCount() > 0) pending.emplace_back(item, child);
        }
    }
}

// A hit counts only if its row still exists and still holds the id, as the rows may have changed
// since the fill. The rows are searched only while the index is empty; otherwise a missing or
// outdated entry gives -1, which spares the sort a full search for each comparison.
int64_t CTreeCtrlEx2::FindRow(int64_t id) const
{
    if (!m_rows || !m_rows->FindColumn(m_idColumn)) return -1;
    // The index of the last fill, while it still fits the rows; else a search.
    const auto found = m_rowOf.find(id);
    if (found != m_rowOf.end() && found->second < m_rows->GetRowCount() && m_rows->GetInt64(found->second, m_idColumn) == id)
        return found->second;
    return m_rowOf.empty() ? m_rows->FindRowInt64(m_idColumn, id) : -1;
}

int64_t CTreeCtrlEx2::GetSelectedId() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : GetItemId(selected.front());
}

// Walks all nodes from the top and returns the first match. The iterator needs a non-const widget,
// hence the cast, but nothing is changed.
QTreeWidgetItem* CTreeCtrlEx2::FindId(int64_t id) const
{
    QTreeWidgetItemIterator it(const_cast<CTreeCtrlEx2*>(this));
    for (; *it; ++it)
        if (GetItemId(*it) == id) return *it;
    return nullptr;
}

void CTreeCtrlEx2::SelectId(int64_t id)
{
    QTreeWidgetItem* node = FindId(id);
    if (!node) return;
    // Scrolling also expands closed parents, so the node can be seen when it becomes current. An
    // unknown id leaves the selection as it was.
    scrollToItem(node);
    setCurrentItem(node);
}

// Searches the rows directly instead of using the fill's index, so it follows rows changed since
// then. Empty when the row or a column is missing.
std::string CTreeCtrlEx2::GetNodeText(int64_t id) const
{
    const int64_t row = m_rows && m_rows->FindColumn(m_idColumn) ? m_rows->FindRowInt64(m_idColumn, id) : -1;
    return row >= 0 && m_rows->FindColumn(m_textColumn) ? m_rows->GetString(row, m_textColumn) : std::string();
}

std::string CTreeCtrlEx2::GetNodeType(int64_t id) const
{
    const int64_t row = m_rows && m_rows->FindColumn(m_idColumn) ? m_rows->FindRowInt64(m_idColumn, id) : -1;
    return row >= 0 && m_rows->FindColumn(m_typeColumn) ? m_rows->GetString(row, m_typeColumn) : std::string();
}

// The items stay in the tree, but GetItemId now gives -1 for them and FindId no longer finds them
// by their old ids.
void CTreeCtrlEx2::FreeItemData(QTreeWidgetItem* node)
{
    if (!node) return;
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* item = pending.back();
        pending.pop_back();
        item->setData(0, kIdRole, QVariant());
        for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
    }
}

int CTreeCtrlEx2::CompareByTypeAndText(int64_t first, int64_t second) const
{
    const int64_t a = FindRow(first);
    const int64_t b = FindRow(second);
    if (a < 0 || b < 0) return 0;
    // The type's position in m_typeOrder decides before the text: with Folder ahead of Machine, a
    // folder "zeta" precedes a machine "alpha". Equal types, and different types with the same
    // position, go on to the text.
    if (m_typeOrder && m_rows->FindColumn(m_typeColumn)) {
        const QString typeA = ToQ(m_rows->GetString(a, m_typeColumn)).toLower();
        const QString typeB = ToQ(m_rows->GetString(b, m_typeColumn)).toLower();
        if (typeA != typeB) {
            const int orderA = m_typeOrder->FindNoCase(FromQ(typeA));
            const int orderB = m_typeOrder->FindNoCase(FromQ(typeB));
            if (orderA != orderB) return orderA < orderB ? -1 : 1;
        }
    }
    const std::string textA = m_rows->FindColumn(m_textColumn) ? m_rows->GetString(a, m_textColumn) : std::string();
    const std::string textB = m_rows->FindColumn(m_textColumn) ? m_rows->GetString(b, m_textColumn) : std::string();
    return QString::compare(ToQ(textA), ToQ(textB), Qt::CaseInsensitive);
}

void CTreeCtrlEx2::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The node is looked up before the base class handles the click, since that may expand or
    // collapse a branch and move other nodes under the pointer.
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
    if (!node) return;
    setCurrentItem(node);
    // The object name carries the control's numeric id; a name that is no number is sent as 0.
    emit notify(objectName().toInt(), TREE_NM_DBLCLK);
}

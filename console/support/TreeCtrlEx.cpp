/*
 * A tree control whose nodes own a data record each and can be searched, sorted, moved and deleted
 * by it. Searches run through Walk, or through NextMatch when the caller resumes from a cursor,
 * and both step in pre-order with GetNextInWalk. Sorting goes from SortChildren through the node's
 * operator< to Less and CompareNodes. Insertion adds a reference to the record and DeleteNode
 * releases it. Nodes of a foreign item type or without a record are tolerated: they match no key
 * and compare as equal.
 */
#include "TreeCtrlEx.h"

#include "ImageList.h"
#include "QtText.h"
#include "TreeIds.h"
#include "TreeItems.h"

#include <QIcon>
#include <QMouseEvent>

namespace {

int CompareNames(const TREEITEMDATA& first, const TREEITEMDATA& second)
{
    return QString::compare(ToQ(first.Name), ToQ(second.Name), Qt::CaseInsensitive);
}

// Unless both records ask for sorting by name they tie, and the stable sort then leaves them in
// their present order.
int CompareSortedNames(const TREEITEMDATA& first, const TREEITEMDATA& second)
{
    return first.SortByName && second.SortByName ? CompareNames(first, second) : 0;
}

// Negative when the first node's kind goes first, positive when the second's, else 0.
int CompareKinds(uint32_t first, uint32_t second)
{
    // CompareNodes calls this for different kinds only, so at most one of the two can pass a test
    // for a single kind.
    const auto before = [&](auto test) {
        if (test(first)) return -1;
        if (test(second)) return 1;
        return 0;
    };
    // The first rule that decides wins: a server against an overlay is settled here, before the
    // overlay rule is reached.
    if (int order = before([](uint32_t kind) { return kind == KIND_SERVER; })) return order;
    if (int order = before([](uint32_t kind) { return kind == KIND_TERMINAL_GROUP; })) return order;
    if (first == KIND_USER_GROUP && second == KIND_USER) return -1;
    if (first == KIND_USER && second == KIND_USER_GROUP) return 1;
    // Overlays go last among the kinds not settled above.
    if (first == KIND_OVERLAY) return 1;
    if (second == KIND_OVERLAY) return -1;
    return 0;
}

// Sub-kind "first" goes before the others; the same sub-kind by name when both sort by name.
int CompareFirstSubKind(const TREEITEMDATA& first, const TREEITEMDATA& second, uint32_t firstSubKind)
{
    // Only the given sub-kind has a rank. Two different others tie, whatever their names are.
    if (first.SubKind != second.SubKind) {
        if (first.SubKind == firstSubKind) return -1;
        if (second.SubKind == firstSubKind) return 1;
        return 0;
    }
    return CompareSortedNames(first, second);
}

}  // namespace

// A node of the control: its record, owned while the node lives, and its image indexes.
class CTreeCtrlEx::Item : public QTreeWidgetItem
{
public:
    // Marks the nodes made here; type() is compared with it before each cast from a plain tree
    // item to Item.
    static constexpr int Type = QTreeWidgetItem::UserType + 1;
    Item() : QTreeWidgetItem(Type) {}
    // Qt's sortChildren calls this. The tree is cast without a check, so an Item may be sorted
    // only inside a CTreeCtrlEx.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        auto* tree = static_cast<const CTreeCtrlEx*>(treeWidget());
        return tree->Less(const_cast<Item*>(this), const_cast<QTreeWidgetItem*>(&other));
    }
    // May be null; DeleteNode also empties it shortly before the node itself goes.
    std::unique_ptr<TREEITEMDATA> data;
    int image = -1;
    int selectedImage = -1;
    CLifetime lifetime;
};

// Gives an empty pointer for a foreign item. The node itself must not be null.
std::weak_ptr<const void> LifetimeOf(const QTreeWidgetItem* node)
{
    if (node->type() != CTreeCtrlEx::Item::Type) return {};
    return static_cast<const CTreeCtrlEx::Item*>(node)->lifetime.Watch();
}

// A match test, not an ordering: 0 means match and -1 anything else. A key of kind 0 skips the
// kind test and matches on the id alone.
int MatchKindAndId(const TREEITEMDATA& key, const TREEITEMDATA& node)
{
    if (key.Kind != 0 && !node.IsKind(key.Kind, int32_t(key.SubKind))) return -1;
    return key.Id == node.Id ? 0 : -1;
}

// Works like MatchKindAndId but compares the second id.
int MatchKindAndSecondId(const TREEITEMDATA& key, const TREEITEMDATA& node)
{
    if (key.Kind != 0 && !node.IsKind(key.Kind, int32_t(key.SubKind))) return -1;
    return key.SecondId == node.SecondId ? 0 : -1;
}

// Negative puts the first node ahead, and 0 keeps the present order. Servers, terminal groups and
// terminals go by name in any case; the other named kinds do so only when both records ask for it.
int CompareNodes(const TREEITEMDATA& first, const TREEITEMDATA& second)
{
    if (first.Kind != second.Kind) return CompareKinds(first.Kind, second.Kind);
    switch (first.Kind) {
    case KIND_SERVER:
    case KIND_TERMINAL_GROUP:
    case KIND_TERMINAL:
        return CompareNames(first, second);
    case KIND_TERMINAL_SERVER:
    case KIND_USER_GROUP:
    case KIND_USER:
        return CompareSortedNames(first, second);
    case KIND_DISPLAY_CLIENT:
    case KIND_TERMINAL_DISPLAY_CLIENT:
        // Records marked FromUser go after the others, before names are looked at.
        if (first.FromUser != second.FromUser) return first.FromUser ? 1 : -1;
        return CompareSortedNames(first, second);
    case KIND_CAMERA:
        return CompareFirstSubKind(first, second, SUB_CAMERA_GROUP);
    case KIND_VCENTER:
        return CompareFirstSubKind(first, second, SUB_VC_FOLDER);
    default:
        return 0;
    }
}

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent, int id) : QTreeWidget(parent), m_id(id)
{
    setObjectName(QString::number(id));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // Nodes stay where they were added until SortChildren is called.
    setSortingEnabled(false);
    // m_quiet is set only inside SelectQuietly, which sends the notification itself.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_quiet) emit notify(m_id, TREE_TVN_SELCHANGED);
    });
}

CTreeCtrlEx::~CTreeCtrlEx()
{
    // The parent hears of no selection change while the control goes.
    blockSignals(true);
    DeleteAllItems(*this);
}

// Call this before inserting nodes: SetImages builds each icon from the list at that moment, and
// existing icons are not rebuilt here.
void CTreeCtrlEx::SetImageList(std::vector<int> resourceIds)
{
    m_images = std::move(resourceIds);
    setIconSize(QSize(20, 20));
}

HTREEITEM CTreeCtrlEx::InsertNode(const std::string& text, std::unique_ptr<TREEITEMDATA> data, int image, HTREEITEM parent)
{
    return InsertNode(text, std::move(data), image, image, parent);
}

// Takes over the record and adds the node as the last child of the parent, or at the top level
// when the parent is null.
HTREEITEM CTreeCtrlEx::InsertNode(const std::string& text, std::unique_ptr<TREEITEMDATA> data, int image, int selectedImage,
                                  HTREEITEM parent)
{
    auto* item = new Item;  // the parent takes it over below
    // This reference is the one DeleteNode gives back when called with release.
    if (data) data->AddRef();
    item->data = std::move(data);
    item->setText(0, ToQ(text));
    (parent ? parent : invisibleRootItem())->addChild(item);
    SetImages(item, image, selectedImage);
    return item;
}

void CTreeCtrlEx::SetNodeText(HTREEITEM node, const std::string& text)
{
    if (node) node->setText(0, ToQ(text));
}

std::string CTreeCtrlEx::GetNodeText(HTREEITEM node) const { return node ? FromQ(node->text(0)) : std::string(); }

void CTreeCtrlEx::SetNodeImage(HTREEITEM node, int image) { SetImages(node, image, image); }

int CTreeCtrlEx::GetNodeImage(HTREEITEM node) const
{
    return node && node->type() == Item::Type ? static_cast<Item*>(node)->image : -1;
}

int CTreeCtrlEx::GetNodeSelectedImage(HTREEITEM node) const
{
    return node && node->type() == Item::Type ? static_cast<Item*>(node)->selectedImage : -1;
}

void CTreeCtrlEx::SetImages(HTREEITEM node, int image, int selectedImage)
{
    if (!node || node->type() != Item::Type) return;
    auto* item = static_cast<Item*>(node);
    // The indexes are kept even when the list has no picture for them, so GetNodeImage returns
    // what was set.
    item->image = image;
    item->selectedImage = selectedImage;
    QIcon icon;
    if (QPixmap normal = CatalogImageAt(m_images, image); !normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
    if (QPixmap selected = CatalogImageAt(m_images, selectedImage); !selected.isNull()) icon.addPixmap(selected, QIcon::Selected);
    item->setIcon(0, icon);
}

// Null for a null node, for a foreign item and for a node without a record, so callers can pass in
// any node.
TREEITEMDATA* CTreeCtrlEx::GetItemData(HTREEITEM node)
{
    return node && node->type() == Item::Type ? static_cast<Item*>(node)->data.get() : nullptr;
}

TREEITEMDATA* CTreeCtrlEx::GetParentItemData(HTREEITEM node) const { return node ? GetItemData(node->parent()) : nullptr; }

// Climbs from the node until an ancestor has a next sibling, and never leaves the subtree of stop.
// Say A holds B and C, and B holds D: with stop A, D leads over B to C, and C leads up to A and
// gives null.
HTREEITEM CTreeCtrlEx::GetNextAfterSubtree(HTREEITEM stop, HTREEITEM node) const
{
    for (; node && node != stop; node = node->parent()) {
        // A top-level node reports no parent, so its siblings are found through the invisible
        // root.
        QTreeWidgetItem* parent = node->parent() ? node->parent() : invisibleRootItem();
        // The model finds the row from its last guess, where indexOfChild would search the list.
        const int index = indexFromItem(node).row();
        if (index + 1 < parent->childCount()) return parent->child(index + 1);
    }
    return nullptr;
}

// Pre-order step: the first child if there is one, else whatever follows the subtree.
HTREEITEM CTreeCtrlEx::GetNextInWalk(HTREEITEM stop, HTREEITEM node) const
{
    if (!node) return nullptr;
    if (node->childCount() > 0) return node->child(0);
    return GetNextAfterSubtree(stop, node);
}

// The start node is tested first, then what lies below it. A null start means the whole tree, and
// without recursive only direct children are tested.
HTREEITEM CTreeCtrlEx::Walk(HTREEITEM start, bool recursive, const std::function<bool(HTREEITEM)>& match)
{
    QTreeWidgetItem* top = start ? start : invisibleRootItem();
    if (start && match(start)) return start;
    if (!recursive) {
        for (int i = 0; i < top->childCount(); ++i)
            if (match(top->child(i))) return top->child(i);
        return nullptr;
    }
    for (HTREEITEM node = top->childCount() ? top->child(0) : nullptr; node; node = GetNextInWalk(top, node))
        if (match(node)) return node;
    return nullptr;
}

// The matcher follows the compare convention, 0 for a match. Nodes without a record are passed
// over.
HTREEITEM CTreeCtrlEx::FindNode(const TREEITEMDATA& key, HTREEITEM start, TreeMatcher matcher, bool recursive)
{
    return Walk(start, recursive, [&](HTREEITEM node) {
        const TREEITEMDATA* data = GetItemData(node);
        return data && matcher(key, *data) == 0;
    });
}

// The predicate also returns 0 for a match, but unlike a matcher it sees nodes without a record
// too.
HTREEITEM CTreeCtrlEx::FindNodeIf(void* context, HTREEITEM start, const NodePredicate& predicate, bool recursive)
{
    return Walk(start, recursive, [&](HTREEITEM node) { return predicate(*this, context, node) == 0; });
}

// The cursor names the next subtree to search, itself included, and becomes null at the end. Since
// it is a plain pointer, the caller must not delete that node between calls.
HTREEITEM CTreeCtrlEx::NextMatch(HTREEITEM stop, HTREEITEM& cursor, const std::function<bool(HTREEITEM)>& match)
{
    // A subtree without a match is passed whole: searching it again node by node would find
    // nothing more and cost time by the square of its depth.
    while (cursor) {
        if (HTREEITEM found = Walk(cursor, true, match)) {
            // Continues with the children of the found node, so matches nested below a match are
            // found as well.
            cursor = GetNextInWalk(stop, found);
            return found;
        }
        cursor = GetNextAfterSubtree(stop, cursor);
    }
    return nullptr;
}

HTREEITEM CTreeCtrlEx::FindNextNode(HTREEITEM stop, HTREEITEM& cursor, const TREEITEMDATA& key, TreeMatcher matcher)
{
    return NextMatch(stop, cursor, [&](HTREEITEM node) {
        const TREEITEMDATA* data = GetItemData(node);
        return data && matcher(key, *data) == 0;
    });
}

// Kind 0 finds the id in nodes of any kind.
HTREEITEM CTreeCtrlEx::FindNextById(HTREEITEM stop, HTREEITEM& cursor, int64_t id, uint32_t kind, int32_t subKind)
{
    return FindNextNode(stop, cursor, MakeKey(kind, subKind, id), MatchKindAndId);
}

HTREEITEM CTreeCtrlEx::FindNextNodeIf(HTREEITEM stop, HTREEITEM& cursor, void* context, const NodePredicate& predicate)
{
    return NextMatch(stop, cursor, [&](HTREEITEM node) { return predicate(*this, context, node) == 0; });
}

bool CTreeCtrlEx::Less(HTREEITEM first, HTREEITEM second) const
{
    const TREEITEMDATA* a = GetItemData(first);
    const TREEITEMDATA* b = GetItemData(second);
    // A node without a record is never less, so it ties with its siblings.
    return a && b && CompareNodes(*a, *b) < 0;
}

void CTreeCtrlEx::SortChildren(HTREEITEM parent, bool recursive)
{
    QTreeWidgetItem* top = parent ? parent : invisibleRootItem();
    // The model's own stable sort keeps selection and expansion; one level per call.
    std::vector<QTreeWidgetItem*> parents{top};
    // The parents are gathered before anything is sorted. The walk follows sibling order, so
    // sorting during it could skip or repeat nodes.
    if (recursive)
        for (HTREEITEM node = top->childCount() ? top->child(0) : nullptr; node; node = GetNextInWalk(top, node))
            if (node->childCount() > 1) parents.push_back(node);
    for (QTreeWidgetItem* node : parents)
        if (node->childCount() > 1) node->sortChildren(0, Qt::AscendingOrder);
}

// With release, the node goes once its last reference is given back; with remove, it goes
// regardless. Otherwise it stays with its record. A node without a record is left alone.
void CTreeCtrlEx::DeleteNode(HTREEITEM node, bool remove, bool release)
{
    TREEITEMDATA* data = GetItemData(node);
    if (!data) return;
    if (release && data->Release() <= 0) remove = true;
    if (!remove) return;
    // The record goes first, so a selection change sent during the deletion finds no data on this
    // node.
    static_cast<Item*>(node)->data.reset();
    DeleteItemsBelow(node);
    delete node;  // a leaf now: unlinks itself from its parent
}

void CTreeCtrlEx::DeleteChildren(HTREEITEM parent, bool remove, bool release)
{
    // Post-order without recursion: each node after every node below it.
    QTreeWidgetItem* top = parent ? parent : invisibleRootItem();
    // The flag tells whether the children of the node are already on the stack. For A with
    // children B and C, the nodes are deleted in the order B, C, A.
    std::vector<std::pair<QTreeWidgetItem*, bool>> stack;
    // Pushed from last to first, so that the first child is taken first.
    for (int i = top->childCount() - 1; i >= 0; --i) stack.emplace_back(top->child(i), false);
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        if (expanded) {
            stack.pop_back();
            DeleteNode(node, remove, release);
            continue;
        }
        // Must be set before the children are pushed, because back() then means a child.
        stack.back().second = true;
        for (int i = node->childCount() - 1; i >= 0; --i) stack.emplace_back(node->child(i), false);
    }
}

// The children go first, while the node that holds them still exists.
void CTreeCtrlEx::DeleteNodeAndChildren(HTREEITEM node, bool remove, bool release)
{
    if (!node) return;
    DeleteChildren(node, remove, release);
    DeleteNode(node, remove, release);
}

void CTreeCtrlEx::DeleteAllNodes()
{
    if (topLevelItemCount() > 0) setCurrentItem(topLevelItem(0));
    DeleteChildren(nullptr, true, true);
    // DeleteNode skips items without a record, so this removes what is left.
    DeleteAllItems(*this);
}

// Moves the node with all below it to the end of the new parent's children, or to the top level
// when that is null. The same node is returned, so pointers to it stay valid.
HTREEITEM CTreeCtrlEx::MoveSubtree(HTREEITEM node, HTREEITEM newParent)
{
    if (!node) return nullptr;
    // A node cannot go below itself or its own descendants: that would cut the branch off from the
    // tree in a ring. Null is returned and nothing moves.
    for (HTREEITEM up = newParent; up; up = up->parent())
        if (up == node) return nullptr;
    QTreeWidgetItem* from = node->parent() ? node->parent() : invisibleRootItem();
    from->takeChild(from->indexOfChild(node));
    (newParent ? newParent : invisibleRootItem())->addChild(node);
    return node;
}

TREEITEMDATA CTreeCtrlEx::MakeKey(uint32_t kind, int32_t subKind, int64_t id)
{
    TREEITEMDATA key;
    key.Kind = kind;
    // A negative sub-kind survives this cast, because the matchers cast it back to a signed value.
    key.SubKind = uint32_t(subKind);
    key.Id = id;
    return key;
}

// Sends exactly one notification, even when the node was already current and Qt itself would
// report no change.
void CTreeCtrlEx::SelectQuietly(HTREEITEM node)
{
    m_quiet = true;
    setCurrentItem(node);
    m_quiet = false;
    emit notify(m_id, TREE_TVN_SELCHANGED);
}

void CTreeCtrlEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Looked up before the base class handles the event, which may expand or collapse the node and
    // so shift what lies under the mouse.
    HTREEITEM node = itemAt(event->position().toPoint());
    QTreeWidget::mouseDoubleClickEvent(event);
    if (!node) return;
    // Selected before the notification, so that a listener reading the current node finds the one
    // that was clicked.
    setCurrentItem(node);
    emit notify(m_id, TREE_NM_DBLCLK);
}

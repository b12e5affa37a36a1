#pragma once
// The tree control of the server tree: nodes that own a reference-counted TREEITEMDATA, finds by
// kind and id, the walk and find-next of the Find command, the sort by kind and name, removal
// under the reference count and the move of a subtree. Every walk is iterative, so a deep
// hierarchy from a server costs time, never the stack.
#include "TreeItemData.h"
#include "WeakRef.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using HTREEITEM = QTreeWidgetItem*;

// A node held past an event: rebuilds, change events and deletes by other consoles free nodes.
std::weak_ptr<const void> LifetimeOf(const QTreeWidgetItem* node);
using CItemRef = CWeakRef<QTreeWidgetItem>;

// Node matchers: 0 for a match, -1 otherwise.
using TreeMatcher = int (*)(const TREEITEMDATA& key, const TREEITEMDATA& node);
int MatchKindAndId(const TREEITEMDATA& key, const TREEITEMDATA& node);
int MatchKindAndSecondId(const TREEITEMDATA& key, const TREEITEMDATA& node);

// The sort order of two nodes: negative puts the first first, 0 keeps them as they are.
int CompareNodes(const TREEITEMDATA& first, const TREEITEMDATA& second);

class CTreeCtrlEx : public QTreeWidget
{
    Q_OBJECT
public:
    // A predicate of FindNodeIf: 0 means match.
    using NodePredicate = std::function<int(CTreeCtrlEx& tree, void* context, HTREEITEM node)>;

    CTreeCtrlEx(QWidget* parent, int id);
    ~CTreeCtrlEx() override;

    int GetDlgCtrlID() const { return m_id; }
    // The resource ids behind the image indexes; an index outside the list shows no image.
    void SetImageList(std::vector<int> resourceIds);
    const std::vector<int>& GetImageList() const { return m_images; }

    // Takes a reference on the record and inserts the node last under the parent (top level
    // when null).
    HTREEITEM InsertNode(const std::string& text, std::unique_ptr<TREEITEMDATA> data, int image, HTREEITEM parent);
    HTREEITEM InsertNode(const std::string& text, std::unique_ptr<TREEITEMDATA> data, int image, int selectedImage,
                         HTREEITEM parent);
    void SetNodeText(HTREEITEM node, const std::string& text);
    std::string GetNodeText(HTREEITEM node) const;
    void SetNodeImage(HTREEITEM node, int image);
    int GetNodeImage(HTREEITEM node) const;
    int GetNodeSelectedImage(HTREEITEM node) const;
    static TREEITEMDATA* GetItemData(HTREEITEM node);
    TREEITEMDATA* GetParentItemData(HTREEITEM node) const;

    HTREEITEM GetNextInWalk(HTREEITEM stop, HTREEITEM node) const;
    HTREEITEM GetNextAfterSubtree(HTREEITEM stop, HTREEITEM node) const;
    // The start itself, then below it in walk order (only its children without recursion); a
    // null start is the top level.
    HTREEITEM FindNode(const TREEITEMDATA& key, HTREEITEM start, TreeMatcher matcher, bool recursive);
    HTREEITEM FindNodeIf(void* context, HTREEITEM start, const NodePredicate& predicate, bool recursive);
    // The next match from the cursor on, the cursor moved past it; null when the walk ends.
    HTREEITEM FindNextNode(HTREEITEM stop, HTREEITEM& cursor, const TREEITEMDATA& key, TreeMatcher matcher);
    HTREEITEM FindNextById(HTREEITEM stop, HTREEITEM& cursor, int64_t id, uint32_t kind, int32_t subKind);
    HTREEITEM FindNextNodeIf(HTREEITEM stop, HTREEITEM& cursor, void* context, const NodePredicate& predicate);

    // Null sorts the top level.
    void SortChildren(HTREEITEM parent, bool recursive);

    void DeleteNode(HTREEITEM node, bool remove, bool release);
    void DeleteChildren(HTREEITEM parent, bool remove, bool release);
    void DeleteNodeAndChildren(HTREEITEM node, bool remove, bool release);
    void DeleteAllNodes();
    // Moves the node with its subtree last under the new parent (top level when null); records,
    // counts, texts and images go along. Null when the new parent lies in the moved subtree.
    HTREEITEM MoveSubtree(HTREEITEM node, HTREEITEM newParent);

    // The model index of a node and back, for an edit that must outlive events.
    QModelIndex IndexOf(HTREEITEM node) const { return indexFromItem(node); }
    HTREEITEM ItemAt(const QModelIndex& index) const { return itemFromIndex(index); }

    // A key record for the finders: kind, sub-kind and id, the rest as after a reset.
    static TREEITEMDATA MakeKey(uint32_t kind, int32_t subKind, int64_t id);

signals:
    // The parent's notifications: the control's id and the code (NM_DBLCLK, TVN_SELCHANGED).
    void notify(int id, int code);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The sort order of two of this control's nodes.
    virtual bool Less(HTREEITEM first, HTREEITEM second) const;
    // Sends TVN_SELCHANGED once for a selection made in code.
    void SelectQuietly(HTREEITEM node);

private:
    friend std::weak_ptr<const void> LifetimeOf(const QTreeWidgetItem* node);
    class Item;
    void SetImages(HTREEITEM node, int image, int selectedImage);
    HTREEITEM Walk(HTREEITEM start, bool recursive, const std::function<bool(HTREEITEM)>& match);
    HTREEITEM NextMatch(HTREEITEM stop, HTREEITEM& cursor, const std::function<bool(HTREEITEM)>& match);

    int m_id;
    std::vector<int> m_images;
    bool m_quiet = false;
};

// A node's data; none for no node or a node without data.
inline TREEITEMDATA* Data(HTREEITEM node) { return CTreeCtrlEx::GetItemData(node); }

/*
 * Empties a tree by descending to the last leaf, deleting it and returning to its parent; the
 * starting item itself stays.
 */
#include "TreeItems.h"

#include <QTreeWidget>

void DeleteItemsBelow(QTreeWidgetItem* top)
{
    QTreeWidgetItem* node = top;
    while (node) {
        if (node->childCount() > 0) {
            node = node->child(node->childCount() - 1);
            continue;
        }
        if (node == top) return;
        QTreeWidgetItem* parent = node->parent();
        delete node;  // a leaf: unlinks itself
        // A top-level item has a null parent(), so the walk resumes at the starting item.
        node = parent ? parent : top;
    }
}

void DeleteAllItems(QTreeWidget& tree) { DeleteItemsBelow(tree.invisibleRootItem()); }

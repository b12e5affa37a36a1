#pragma once
// Deletes every item of a tree widget leaves first: Qt deletes an item's children by recursion,
// which a deep hierarchy from a server would carry past the stack.
class QTreeWidget;
class QTreeWidgetItem;

void DeleteItemsBelow(QTreeWidgetItem* top);
void DeleteAllItems(QTreeWidget& tree);

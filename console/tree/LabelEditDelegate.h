#pragma once
// The tree's item delegate for label editing: the edit box gets the label once, when it opens.
// A node's image or state changing while the user types must not put the old text back.
#include <QStyledItemDelegate>

class CLabelEditDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
};

#pragma once
// The left pane's view: the server tree below a drop-down list of servers, the list shown only
// while it holds two servers or more.
#include <QWidget>

class CCorviskTreeCtrl;
class QComboBox;

class CTreeViewEx : public QWidget
{
    Q_OBJECT
public:
    explicit CTreeViewEx(QWidget* parent = nullptr);
    ~CTreeViewEx() override;

    CCorviskTreeCtrl& GetTreeCtrl() const { return *m_tree; }
    QComboBox& GetServerCombo() const { return *m_combo; }
    // Places the list and the tree; called on each size change and whenever a server name is
    // added to or removed from the list.
    void RecalcLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QComboBox* m_combo;
    CCorviskTreeCtrl* m_tree;
};

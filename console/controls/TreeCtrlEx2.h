#pragma once
// The tree control of the pickers: a CTree of ids shown with texts from a rows table, each node
// holding its 64-bit id, sorted by a type order and then by text ignoring case.
#include "StringArrayEx.h"

#include <QTreeWidget>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CDataTable;
class CTree;
class CTreeNode;

class CTreeCtrlEx2 : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CTreeCtrlEx2(QWidget* parent = nullptr);
    ~CTreeCtrlEx2() override;

    std::string m_idColumn = "Id";
    std::string m_textColumn = "Value";
    std::string m_rootText;
    std::string m_typeColumn = "Type";
    // Not owned.
    CTree* m_tree = nullptr;
    CDataTable* m_rows = nullptr;
    // Resource ids of the images in index order; the type texts in image order and in sort
    // order. Not owned; null when not used.
    const std::vector<int>* m_imageList = nullptr;
    const CStringArrayEx* m_typeImages = nullptr;
    const CStringArrayEx* m_typeOrder = nullptr;

    void Fill(const std::string& rootText, int64_t rootId);
    void Refill() { Fill(m_rootText, 0); }
    void InsertChildren(QTreeWidgetItem* parent, const CTreeNode* node);
    // -1 when nothing is selected.
    int64_t GetSelectedId() const;
    QTreeWidgetItem* FindId(int64_t id) const;
    void SelectId(int64_t id);
    std::string GetNodeText(int64_t id) const;
    std::string GetNodeType(int64_t id) const;
    // Forgets the ids of the node and every node below it.
    void FreeItemData(QTreeWidgetItem* node);
    // Negative when the first id sorts first; 0 when either has no row.
    int CompareByTypeAndText(int64_t first, int64_t second) const;
    static int64_t GetItemId(const QTreeWidgetItem* node);

signals:
    // The parent's notifications: the control's id and the code (NM_DBLCLK).
    void notify(int id, int code);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    class Item;
    int64_t FindRow(int64_t id) const;
    QIcon Icon(int index) const;
    std::unordered_map<int64_t, int64_t> m_rowOf;
};

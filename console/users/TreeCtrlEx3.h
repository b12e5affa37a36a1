#pragma once
// A tree control filled from a tree of ids and the table rows those ids name: a root item, then
// every node depth first, each item showing its row's text and carrying its node. Siblings are
// sorted by our own comparison (a type ranking when one is set, else the text without regard to
// case), never by the widget's sorting.
#include "DataTable.h"
#include "QtText.h"
#include "StringEx.h"
#include "TreeTemplate.h"

#include <QTreeWidget>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

template <class Id>
class CTreeCtrlEx3 : public QTreeWidget
{
public:
    using Node = CTreeNodeTemplate<Id>;

    explicit CTreeCtrlEx3(QWidget* parent = nullptr) : QTreeWidget(parent) { setHeaderHidden(true); }

    void SetColumns(std::string idColumn, std::string textColumn, std::string rootText, std::string typeColumn)
    {
        IdColumn = std::move(idColumn);
        TextColumn = std::move(textColumn);
        RootText = std::move(rootText);
        TypeColumn = std::move(typeColumn);
    }
    void SetData(const CDataTable* table, const CTreeTemplate<Id>* tree)
    {
        Table = table;
        Tree = tree;
    }

    void Fill()
    {
        auto* root = new QTreeWidgetItem(this, QStringList(ToQ(RootText)));
        if (Tree && Table && Table->FindColumn(IdColumn))
            for (Node* node = Tree->GetRoot()->GetFirstChild(); node; node = node->GetNextSibling()) AddNode(*root, *node);
        root->setExpanded(true);
        SortBelow(*root);
    }

    // The node an item carries; null for the root.
    static Node* NodeOf(const QTreeWidgetItem* item)
    {
        return item ? reinterpret_cast<Node*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
    }

    // The row of an id, -1 when the table has none.
    int64_t FindRow(const Id& id) const
    {
        if (!Table || !Table->FindColumn(IdColumn)) return -1;
        for (int64_t row = 0; row < Table->GetRowCount(); ++row)
            if (RowId(row) == id) return row;
        return -1;
    }

    std::string IdColumn = "Id";
    std::string TextColumn = "Value";
    std::string RootText;
    std::string TypeColumn = "Type";
    // Types in the order their rows come first among siblings; none by default.
    std::vector<std::string> SortTypes;
    const CDataTable* Table = nullptr;
    const CTreeTemplate<Id>* Tree = nullptr;

private:
    Id RowId(int64_t row) const
    {
        if constexpr (std::is_same_v<Id, std::string>)
            return Table->GetString(row, IdColumn);
        else
            return Id(Table->GetInt64(row, IdColumn));
    }

    std::string Cell(int64_t row, const std::string& column) const
    {
        return row >= 0 && Table->FindColumn(column) ? Table->GetString(row, column) : std::string();
    }

    void AddNode(QTreeWidgetItem& parent, const Node& node)
    {
        auto* item = new QTreeWidgetItem(&parent, QStringList(ToQ(Cell(FindRow(node.GetValue()), TextColumn))));
        item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(&node)));
        for (Node* child = node.GetFirstChild(); child; child = child->GetNextSibling()) AddNode(*item, *child);
    }

    // Deepest first: every item's children, then the item's own.
    void SortBelow(QTreeWidgetItem& item)
    {
        for (int k = 0; k < item.childCount(); ++k) SortBelow(*item.child(k));
        QList<QTreeWidgetItem*> children = item.takeChildren();
        std::stable_sort(children.begin(), children.end(),
                         [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Compare(a, b) < 0; });
        item.addChildren(children);
    }

    int TypeRank(const std::string& type) const
    {
        const auto found = std::find_if(SortTypes.begin(), SortTypes.end(),
                                        [&](const std::string& t) { return LowerCase(t) == type; });
        return int(found - SortTypes.begin());
    }

    int Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
    {
        const Node* first = NodeOf(a);
        const Node* second = NodeOf(b);
        const int64_t rowA = first ? FindRow(first->GetValue()) : -1;
        const int64_t rowB = second ? FindRow(second->GetValue()) : -1;
        if (rowA < 0 || rowB < 0) return 0;
        if (!SortTypes.empty() && Table->FindColumn(TypeColumn)) {
            const std::string typeA = LowerCase(Cell(rowA, TypeColumn));
            const std::string typeB = LowerCase(Cell(rowB, TypeColumn));
            if (typeA != typeB) return TypeRank(typeA) - TypeRank(typeB);
        }
        return LowerCase(Cell(rowA, TextColumn)).compare(LowerCase(Cell(rowB, TextColumn)));
    }
};

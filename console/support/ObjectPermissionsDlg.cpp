/*
 * Lets the user move one object between access groups it belongs to and groups it could join.
 * DoModal builds the dialog, OnInitDialog wires the buttons and double clicks, and FillLists asks
 * the permissions object for both id arrays and shows them. OnAdd and OnRemove turn the selection
 * back into ids, hand the new membership to the permissions object, and fill both lists again. An
 * item's data is its index into m_assigned or m_unassigned, so the lists and arrays must be
 * refreshed together.
 */
#include "ObjectPermissionsDlg.h"

#include "CoreIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "ImageCatalog.h"
#include "ObjectPermissions.h"
#include "UserPrompts.h"
#include "VyxListBox.h"
#include "VyxListControl.h"

#include <QPainter>
#include <QPushButton>

namespace {

// Arrows pointing into the Member Of list (Add) and back out of it (Remove).
void RegisterArrows()
{
    CImageCatalog& catalog = CImageCatalog::Instance();
    // Both pictures are registered in one go, so finding the first one means the second is there
    // too.
    if (catalog.Has(IDI_ADD_GROUP)) return;
    const auto arrow = [](bool right) {
        return [right](QPainter& painter, QSize size) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 110, 0));
            const double w = size.width(), h = size.height();
            const QPointF toRight[] = {{6, h * 0.38}, {w * 0.55, h * 0.38}, {w * 0.55, 6},
                                       {w - 4, h / 2}, {w * 0.55, h - 6}, {w * 0.55, h * 0.62}, {6, h * 0.62}};
            QPointF points[7];
            // The left arrow mirrors the right one about the vertical middle. At a width of 32 the
            // tip at x = 28 lands on 4 and the tail at 6 on 26; the heights stay.
            for (int i = 0; i < 7; ++i) points[i] = right ? toRight[i] : QPointF(w - toRight[i].x(), toRight[i].y());
            painter.drawPolygon(points, 7);
        };
    };
    catalog.Register(IDI_ADD_GROUP, QSize(32, 32), arrow(true));
    catalog.Register(IDI_REMOVE_GROUP, QSize(32, 32), arrow(false));
}

} // namespace

int CObjectPermissionsDlg::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_OBJECT_PERMISSIONS, QRect(0, 0, 266, 138), "Permissions", m_parent);
    builder.AddStatic("Sentrel Access Groups", 0, QRect(7, 5, 252, 8), -1)->setProperty("alignment", int(Qt::AlignHCenter));
    builder.AddStatic("Available", 0, QRect(7, 18, 100, 8), IDC_AVAILABLE_LABEL);
    m_available = builder.AddControl<VyxListBox>(QRect(7, 28, 92, 84), IDC_AVAILABLE_GROUPS);
    builder.AddStatic("Member Of", 0, QRect(167, 18, 92, 8), IDC_MEMBER_OF_LABEL);
    m_memberOf = builder.AddControl<VyxListControl>(QRect(167, 28, 92, 84), IDC_MEMBER_OF_GROUPS);
    builder.AddButton("Add", 0, QRect(103, 40, 60, 28), IDC_ADD_GROUP);
    builder.AddButton("Remove", 0, QRect(103, 74, 60, 28), IDC_REMOVE_GROUP);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(209, 117, 50, 14), 1);
    const auto dialog = builder.Take();
    OnInitDialog(*dialog);
    const int result = UserPrompts().RunDialog(*dialog);
    // The controls belong to the dialog, which dies when this function returns, so the members
    // must not keep pointing at them.
    m_available = nullptr;
    m_memberOf = nullptr;
    return result;
}

void CObjectPermissionsDlg::OnInitDialog(QDialog& dialog)
{
    RegisterArrows();
    m_available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_available->setSortingEnabled(true);
    m_memberOf->SetReportView(false);
    m_memberOf->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* add = DialogItem<QPushButton>(dialog, IDC_ADD_GROUP);
    auto* remove = DialogItem<QPushButton>(dialog, IDC_REMOVE_GROUP);
    add->setIcon(CImageCatalog::Instance().Get(IDI_ADD_GROUP));
    remove->setIcon(CImageCatalog::Instance().Get(IDI_REMOVE_GROUP));
    add->setIconSize(QSize(32, 32));
    remove->setIconSize(QSize(32, 32));
    // The dialog is the context object of these connections, so they end with it although this
    // object lives on.
    QObject::connect(add, &QPushButton::clicked, &dialog, [this] { OnAdd(); });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [this] { OnRemove(); });
    QObject::connect(m_available, &QListWidget::itemDoubleClicked, &dialog, [this] { OnAdd(); });
    QObject::connect(m_memberOf, &QAbstractItemView::doubleClicked, &dialog, [this] { OnRemove(); });
    QObject::connect(DialogItem<QPushButton>(dialog, 1), &QPushButton::clicked, &dialog, &QDialog::accept);
    FillLists();
}

// Without a permissions object both lists stay empty, and the two move handlers return at once.
void CObjectPermissionsDlg::FillLists()
{
    m_available->clear();
    m_memberOf->DeleteAllItems();
    if (!Permissions) return;
    Permissions->GetGroupsSplit(ObjectType, ObjectId, m_assigned, m_unassigned);
    // The item data is the position in the array, not the group id, because the handlers look the
    // id up again by that position.
    for (int64_t i = 0; i < m_unassigned.GetSize(); ++i)
        m_available->AddString(Permissions->GetGroupName(m_unassigned[i]), intptr_t(i));
    for (int64_t i = 0; i < m_assigned.GetSize(); ++i)
        m_memberOf->AddItem(Permissions->GetGroupName(m_assigned[i]), intptr_t(i));
}

void CObjectPermissionsDlg::OnAdd()
{
    if (!Permissions) return;
    std::vector<intptr_t> selected;
    m_available->GetSelectedItemData(selected);
    // The selected positions refer to m_unassigned as it was last split, so the ids are collected
    // before FillLists splits the groups anew.
    for (intptr_t index : selected)
        if (index >= 0 && index < m_unassigned.GetSize()) m_assigned.Add(m_unassigned[index]);
    Permissions->SetGroups(m_assigned);
    FillLists();
}

void CObjectPermissionsDlg::OnRemove()
{
    if (!Permissions) return;
    std::vector<intptr_t> selected;
    m_memberOf->GetSelectedItemData(selected);
    CTableIdArray remaining;
    // Keeps the ids whose position was not selected. With four groups and positions 1 and 3
    // selected, those at 0 and 2 remain. Building a separate array keeps the positions valid
    // during the loop.
    for (int64_t i = 0; i < m_assigned.GetSize(); ++i)
        if (std::find(selected.begin(), selected.end(), intptr_t(i)) == selected.end()) remaining.Add(m_assigned[i]);
    m_assigned.Copy(remaining);
    m_memberOf->DeleteSelectedItems();
    Permissions->SetGroups(m_assigned);
    FillLists();
}

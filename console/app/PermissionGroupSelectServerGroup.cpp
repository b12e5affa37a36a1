/*
 * Lists the rows of TerminalServerGroups by name and hands back the id of the picked one in
 * SelectedId. Each entry carries its row's id as item data, so sorting the list cannot part a name
 * from its id. SelectedId is written only by the OK handler.
 */
#include "PermissionGroupSelectServerGroup.h"

#include "CoreIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "Server.h"
#include "UserPrompts.h"
#include "VyxListBox.h"

#include <QPushButton>

int CPermissionGroupSelectServerGroup::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SELECT_DISPLAY_CLIENT, QRect(0, 0, 206, 141), "Select Display Client", m_parent);
    auto* list = builder.AddControl<VyxListBox>(QRect(7, 7, 192, 107), IDC_DISPLAY_CLIENT_LIST);
    AddOkCancel(builder, 95, 120);
    const auto dialog = builder.Take();
    list->setSortingEnabled(true);
    CDataTable clients;
    // Without a server the table stays empty and the dialog opens with an empty list.
    if (Server) {
        CComSqlQuery query;
        query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
        query.AddColumn("id");
        query.AddColumn("Name");
        Server->Query(query, clients);
    }
    for (int64_t row = 0; row < clients.GetRowCount(); ++row)
        list->AddString(clients.GetString(row, "Name"), intptr_t(clients.GetInt64(row, "id")));
    ConnectDialogButtons(*dialog, [&] {
        std::vector<intptr_t> chosen;
        list->GetSelectedItemData(chosen);
        SelectedId = chosen.empty() ? -1 : int64_t(chosen.front());
        return true;
    });
    // A double click presses OK itself, so it runs the same handler that stores SelectedId.
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog.get(), [&dialog] {
        if (auto* ok = DialogItem<QPushButton>(*dialog, IDOK)) ok->click();
    });
    return UserPrompts().RunDialog(*dialog);
}

#pragma once
// "Access Groups" (dialog 373): the server's access groups. Additions and edits are saved as
// their dialogs close, each only its own row; deletions reach the server only with OK.
#include "PermissionGroupConfiguration.h"

class QDialog;
class QWidget;
class VyxIndexedListControl;

class CPermissionGroups
{
public:
    explicit CPermissionGroups(CServer* server, QWidget* parent = nullptr) : Server(server), m_parent(parent) {}
    virtual ~CPermissionGroups() = default;
    int DoModal();

    void FillList();
    void OnAdd();
    void OnEdit();
    void EditGroup(int64_t id);
    void OnDelete();
    void OnOK();

    CServer* Server = nullptr;
    CPermissionGroupConfiguration Groups;

private:
    void OnInitDialog(QDialog& dialog);

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxIndexedListControl* m_list = nullptr;
};

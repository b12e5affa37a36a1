#pragma once
// "Permissions" (dialog 382): moves one object between the available access groups and those it
// is a member of. Every move changes the permissions object at once; the caller saves it.
#include "TableIdArray.h"

#include <string>

class CObjectPermissions;
class CServer;
class QDialog;
class QWidget;
class VyxListBox;
class VyxListControl;

class CObjectPermissionsDlg
{
public:
    explicit CObjectPermissionsDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CObjectPermissionsDlg() = default;
    int DoModal();

    std::string ObjectType;
    int64_t ObjectId = -1;
    CObjectPermissions* Permissions = nullptr;
    CServer* Server = nullptr;

private:
    void OnInitDialog(QDialog& dialog);
    void FillLists();
    void OnAdd();
    void OnRemove();

    QWidget* m_parent;
    VyxListControl* m_memberOf = nullptr;
    VyxListBox* m_available = nullptr;
    CTableIdArray m_assigned;
    CTableIdArray m_unassigned;
};

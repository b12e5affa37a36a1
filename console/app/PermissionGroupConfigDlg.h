#pragma once
// "Access Group" (dialog 374): the group's name and the way to its members.
#include <string>

class CPermissionGroupMembersConfiguration;
class CServer;
class QWidget;

class CPermissionGroupConfigDlg
{
public:
    CPermissionGroupConfigDlg(CServer* server, CPermissionGroupMembersConfiguration* members, QWidget* parent = nullptr)
        : Server(server), Members(members), m_parent(parent)
    {
    }
    int DoModal();
    // The member dialog on a copy, which replaces the members only on its OK.
    void OnEditMembers();

    std::string Name;
    bool NameEditable = true;
    CServer* Server = nullptr;
    CPermissionGroupMembersConfiguration* Members = nullptr;

private:
    QWidget* m_parent;
};

#pragma once
// "Access Group Members" (dialog 408): the terminals, display clients or users of one access
// group, with those that belong through a member group; adds and removes members.
#include "DataTable.h"

#include <string>

class CPermissionGroupMembersConfiguration;
class CServer;
class QDialog;
class QWidget;
class VyxIndexedListControl;

class CPermissionGroupMembers
{
public:
    CPermissionGroupMembers(CServer* server, CPermissionGroupMembersConfiguration* members, QWidget* parent = nullptr)
        : Server(server), Members(members), m_parent(parent)
    {
    }
    virtual ~CPermissionGroupMembers() = default;
    int DoModal();

    void ShowTerminals();
    void ShowDisplayClients();
    void ShowUsers();
    void OnAdd();
    void OnRemove();

    CServer* Server = nullptr;
    CPermissionGroupMembersConfiguration* Members = nullptr;
    CDataTable TerminalNames;
    CDataTable UserNames;
    CDataTable DisplayClients;

private:
    enum class View { Terminals, DisplayClients, Users };
    void OnInitDialog(QDialog& dialog);
    void Show(View view);
    void AddFromTree(bool terminals);
    void AddDisplayClient();
    static const char* ObjectType(View view);

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxIndexedListControl* m_list = nullptr;
    View m_view = View::Terminals;
};

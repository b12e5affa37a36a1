#pragma once
// "Terminal Server List Wizard" (dialog 203): a server's whole list of terminal servers by
// display name, from which servers that nothing uses may be removed; OK saves the list in one
// step, Cancel drops the changes with the caller's configuration.
#include <cstdint>

class CServer;
class CTerminalServerConfiguration;
class QDialog;
class QWidget;
class VyxIndexedListControl;

class CTermServWizardTSList
{
public:
    CTermServWizardTSList(CServer* server, CTerminalServerConfiguration* servers, QWidget* parent = nullptr)
        : Server(server), Servers(servers), m_parent(parent)
    {
    }
    virtual ~CTermServWizardTSList() = default;
    int DoModal();

    void OnRemove();
    // False when the connection was lost: the dialog is ended and the user told.
    bool OnOK();
    void OnCancel();

    CServer* Server = nullptr;
    CTerminalServerConfiguration* Servers = nullptr;

private:
    void OnInitDialog();

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxIndexedListControl* m_list = nullptr;
};

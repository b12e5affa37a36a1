#pragma once
// "Terminal Server List Wizard" (dialog 203): a server's whole list of terminal servers, added,
// edited and removed through the terminal-server wizard and saved together on OK. Edited servers
// stay locked until the dialog closes.
#include <cstdint>
#include <string>

class CServer;
class CTerminalServerConfiguration;
class QDialog;
class QWidget;
class VyxIndexedListControl;

class CTermServWizardTSList
{
public:
    // The configuration is the caller's, which reloads its own lists afterwards.
    CTermServWizardTSList(CServer* server, CTerminalServerConfiguration* configuration, QWidget* parent = nullptr)
        : Server(server), Configuration(configuration), m_parent(parent)
    {
    }
    virtual ~CTermServWizardTSList() = default;
    int DoModal();

    void OnAdd();
    void OnFindServers();
    void OnEdit();
    void OnRemove();
    void OnOK();
    void OnCancel();

    CServer* Server;
    CTerminalServerConfiguration* Configuration;

private:
    void OnInitDialog(QDialog& dialog);
    // A new server, from the browser's name when one was chosen.
    void AddServer(const std::string& chosenName);
    void EditServer(int64_t id);
    void FillList();
    void Release();

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxIndexedListControl* m_list = nullptr;
};

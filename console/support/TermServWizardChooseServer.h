#pragma once
// "Available Terminal Servers" (dialog 407): the terminal servers the management server finds in
// a domain or workgroup, one of which starts a new entry.
#include <string>

class CServer;
class QDialog;
class QListWidget;
class QWidget;

class CTermServWizardChooseServer
{
public:
    explicit CTermServWizardChooseServer(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermServWizardChooseServer() = default;
    int DoModal();

    // Fills the list with what "TerminalServerList" answers for the domain.
    void FillList(const std::string& domain);

    CServer* Server = nullptr;
    // Empty when nothing was selected.
    std::string ChosenName;

private:
    QWidget* m_parent;
    QListWidget* m_list = nullptr;
};

#pragma once
// "Add Workstation" (dialog 779): a physical workstation's address and the name shown for it, or
// its host name where the server resolves names.
#include <string>

class QDialog;
class QWidget;

class CTermPropWizardDCAddWorkstation
{
public:
    explicit CTermPropWizardDCAddWorkstation(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardDCAddWorkstation() = default;
    int DoModal();

    // In and out: dotted IPv4 address and display (or host) name.
    std::string m_strAddress;
    std::string m_strDisplayName;
    bool m_bHostNameMode = false;
    // Editing an entry: button 1 reads "Save".
    bool m_bEdit = false;

private:
    void OnInitDialog(QDialog& dialog);
    // False keeps the dialog open after telling the user why.
    bool OnOK(QDialog& dialog);

    QWidget* m_parent;
};

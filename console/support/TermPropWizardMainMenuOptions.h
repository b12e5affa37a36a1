#pragma once
// "Main Menu Options" (dialog 388): what the terminal's main menu offers. Writes on OK only.
class CNodeConfiguration;
class CServer;
class QDialog;
class QWidget;

class CTermPropWizardMainMenuOptions
{
public:
    explicit CTermPropWizardMainMenuOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardMainMenuOptions() = default;
    int DoModal();

    CNodeConfiguration* m_pConfig = nullptr;
    CServer* m_pServer = nullptr;
    // 1 when the values come from a parent group: every box is disabled.
    int m_nReadOnly = 0;

private:
    void OnInitDialog(QDialog& dialog);
    void UpdateControls(QDialog& dialog);
    void OnOK(QDialog& dialog);

    QWidget* m_parent;
};

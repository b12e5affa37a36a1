#pragma once
// "Password Maintainance Options" (dialog 387): the password rules of a user or group. OK writes
// them into the object; whether a group imposes them is the name page's "Group Setting".
class CNodeConfiguration;
class QDialog;
class QWidget;

class CUserPropWizardPasswordOptions
{
public:
    explicit CUserPropWizardPasswordOptions(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CUserPropWizardPasswordOptions() = default;

    int DoModal();

    CNodeConfiguration* m_pConfig = nullptr;

private:
    void OnInitDialog(QDialog& dialog);
    void OnChangePeriodically(QDialog& dialog);
    void OnOK(QDialog& dialog);

    QWidget* m_parent;
};

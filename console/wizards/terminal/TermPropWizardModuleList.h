#pragma once
// "Attach Module to Terminal" (dialog 207): the server's module catalogue by type, filtered by
// the model's visibility rules, from which the user picks modules by description.
#include <string>
#include <vector>

class CNodeConfiguration;
class QDialog;
class QWidget;

class CTermPropWizardModuleList
{
public:
    explicit CTermPropWizardModuleList(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTermPropWizardModuleList() = default;
    int DoModal();

    void FillModules();

    CNodeConfiguration* m_pConfig = nullptr;
    // After OK: the chosen descriptions, at most 100.
    std::vector<std::string> m_descriptions;
    std::string m_strType = "All Modules";
    bool m_bShowAdvanced = false;

private:
    void OnInitDialog();
    void OnOK();

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
};

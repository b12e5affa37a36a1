#pragma once
// "Module Properties" (dialog 208): the parameters of one attached module. Values are set row by
// row in the dialog and reach the module entry only on Done; an inherited module's parameters
// are shown but not edited.
#include "ImageList.h"

#include <string>

class CModuleConfiguration;
class CNodeConfiguration;
class QDialog;
class QWidget;
class VyxListControl;

class CTermPropWizardModuleProperties
{
public:
    CTermPropWizardModuleProperties(CModuleConfiguration& module, QWidget* parent = nullptr)
        : m_module(module), m_parent(parent)
    {
    }
    virtual ~CTermPropWizardModuleProperties() = default;
    int DoModal();

    void OnParameterClick(int row);
    void OnSet();
    void OnSetDefault();
    void OnBrowse();
    void OnOK();

    CNodeConfiguration* m_pConfig = nullptr;
    std::string m_strModId;
    bool m_bInherited = false;

private:
    void OnInitDialog();
    void ResetEditor();
    void PrepareValueEditor(int parameter);
    // Sets the row's value and its image unless the parameter takes the group's value.
    void SetRowValue(int row, const std::string& value);
    bool IsListType(int parameter) const;

    CModuleConfiguration& m_module;
    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxListControl* m_list = nullptr;
    CImageList m_images;
    int m_row = -1;
};

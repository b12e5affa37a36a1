#pragma once
// "Edit Terminal Id" (dialog 785): a new terminal id, taken as typed.
#include <string>

class QWidget;

class CTermPropWizardEditTerminalId
{
public:
    explicit CTermPropWizardEditTerminalId(QWidget* parent = nullptr) : m_parent(parent) {}
    // IDOK with m_strId the typed text, or IDCANCEL.
    int DoModal();

    std::string m_strId;

private:
    QWidget* m_parent;
};

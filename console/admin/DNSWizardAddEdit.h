#pragma once
// "DNS Server" (dialog 210): one name server's address.
#include <string>

class QWidget;

class CDNSWizardAddEdit
{
public:
    CDNSWizardAddEdit(std::string& address, QWidget* parent) : m_address(address), m_parent(parent) {}
    virtual ~CDNSWizardAddEdit() = default;
    // IDOK with the address written as a dotted quad; a blank or all-zero address is refused.
    int DoModal();

private:
    std::string& m_address;
    QWidget* m_parent;
};

#pragma once
// The name page: the server's name, its address (hidden when a name server names the servers),
// its log-on account and its schedule. Name and address are stored at every edit so that the
// checks see them; passwords are kept only scrambled.
#include "TermServWizardPage.h"

#include <string>

class CTermServWizardName : public CTermServWizardPage
{
public:
    CTermServWizardName();

    void BuildControls(CDlgTemplateBuilder& builder) override;
    void OnInitDialog() override;
    void OnSetActive() override;

protected:
    void Store() override;

private:
    void Validate();
    void OnDiscover();
    void OnSchedule();

    bool m_showAddress = true;
    bool m_loading = false;
    std::string m_storedPassword;
};

// The longest name the server's column takes.
constexpr size_t kTerminalServerNameLength = 63;
// The password fields' limit, as the terminal wizard's log-in page keeps it.
constexpr int kTerminalServerPasswordLength = 508;

#pragma once
// The wizards a creation of the tree pane holds open, ended when the server takes their object away.
#include <string>

// A terminal or user wizard that a creation holds open.
class IHeldTerminalWizard
{
public:
    virtual ~IHeldTerminalWizard() = default;
    // Ends the wizard when it edits a terminal of that MAC.
    virtual void CloseIfMacMatches(const std::string& mac) = 0;
};

class IHeldUserWizard
{
public:
    virtual ~IHeldUserWizard() = default;
    // Ends the wizard when it edits a user of that card number.
    virtual void CloseIfCardNumber(const std::string& card) = 0;
};

#pragma once
// Asks for the user name and password of a server's logon (dialog 174). The user name given
// before DoModal is offered again, with the reason the last try was refused; Cancel clears both.
#include <string>

class QWidget;

class CLoginInfoDialog
{
public:
    explicit CLoginInfoDialog(std::string serverName, QWidget* parent = nullptr)
        : serverName(std::move(serverName)), m_parent(parent)
    {
    }
    virtual ~CLoginInfoDialog() = default;
    int DoModal();

    std::string serverName;
    std::string userName;
    std::string password;
    // Why the server refused the last logon; empty on the first ask.
    std::string refusal;

private:
    QWidget* m_parent;
};

#pragma once
// Checks logins on a server (dialog 440): the caller's table of "domain", "user" and "password"
// rows gets each row's "Result" and "Error" from the server's answer.
class CDataTable;
class CServer;
class QWidget;

class CCheckUserDlg
{
public:
    explicit CCheckUserDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CCheckUserDlg() = default;
    int DoModal();
    // True when every login the server answered for is valid.
    bool Validate();

    CDataTable* credentials = nullptr;
    CServer* server = nullptr;

private:
    QWidget* m_parent;
};

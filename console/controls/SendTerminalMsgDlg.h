#pragma once
// The title and text of a message shown on terminals (dialog 403). The text holds each line as
// the edit shows it, every one ended by a line feed.
#include <string>

class QWidget;

class CSendTerminalMsgDlg
{
public:
    explicit CSendTerminalMsgDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CSendTerminalMsgDlg() = default;
    int DoModal();

    std::string messageTitle;
    std::string messageText;

private:
    QWidget* m_parent;
};

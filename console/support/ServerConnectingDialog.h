#pragma once
// The small modeless "Connecting" window (dialog 173) shown while a connect blocks the GUI
// thread: painted at once, as no event loop runs until the connect returns.
#include <memory>
#include <string>

class QDialog;
class QWidget;

class CServerConnectingDialog
{
public:
    explicit CServerConnectingDialog(std::string name, QWidget* parent = nullptr);
    ~CServerConnectingDialog();
    CServerConnectingDialog(const CServerConnectingDialog&) = delete;
    CServerConnectingDialog& operator=(const CServerConnectingDialog&) = delete;

    // Shows the window and paints it before returning.
    void Show();
    QDialog& Window() { return *m_dialog; }
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    std::unique_ptr<QDialog> m_dialog;
};

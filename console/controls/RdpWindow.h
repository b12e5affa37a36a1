#pragma once
// The remote desktop of a terminal server inside the right pane (child 116): the host of one
// remote-desktop control, set up by the page before Connect. Once the session ends the control
// is gone and the window shows only its message; a new session needs a new window.
#include "MsRdpContainer.h"
#include "platform/HResult.h"
#include "WrapNonMFCWindow.h"

#include <QSize>

#include <memory>
#include <string>

class CRdpWindow : public WrapNonMFCWindow
{
public:
    CRdpWindow();
    ~CRdpWindow() override;

    bool Create(const QRect& rect, QWidget* parent);
    // Each setter does nothing once the control is gone.
    void SetServer(const std::string& server);
    void SetDomain(const std::string& domain);
    void SetUserName(const std::string& user);
    void SetPassword(const std::string& password);
    void SetDesktopSize(int width, int height);
    void SetColorDepth(int bits);
    void SetConnectToConsole(int flag);
    void SetScaledToWindow(int flag);
    // Local drives (a); the further device redirections (b to d) have no counterpart; the sound
    // plays here when audio is 1.
    void SetRedirection(int a, int b, int c, int d, int audio);
    void Connect();
    void Disconnect();
    bool IsConnected() const;
    // Keys 113, 114 and 117 to 120 go to the remote desktop; others to the control.
    void SysCommand(int id, intptr_t param) override;
    // The result of the last key list sent.
    HRESULT GetLastKeysResult() const { return m_lastKeys; }
    const std::string& GetMessage() const { return m_message; }
    CMsRdpContainer* GetControl() const { return m_control.get(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnRdpEvent(int code);

    std::unique_ptr<CMsRdpContainer> m_control;
    std::string m_message;
    HRESULT m_lastKeys = S_OK;
};

// The desktop size of a new session from the console's settings: the screen's size with
// "RemoteControlFullScreen" 1, else "RemoteControlWidth" by "RemoteControlHeight".
QSize RemoteControlDesktopSize();

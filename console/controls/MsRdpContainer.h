#pragma once
// The remote-desktop control that tells its owner what happens: each event becomes message 1224
// posted to the owner with the event's code (1 connecting, 2 connected, 4 disconnected) and the
// container as lParam.
#include "CoreIds.h"
#include "Msrdp.h"

constexpr int RDP_EVENT_CONNECTING = 1;
constexpr int RDP_EVENT_CONNECTED = 2;
constexpr int RDP_EVENT_DISCONNECTED = 4;
constexpr int RDP_EVENT_GO_FULL_SCREEN = 12;
constexpr int RDP_EVENT_LEAVE_FULL_SCREEN = 13;

class CMsRdpContainer : public CMsrdp
{
public:
    // The control window (id 1000) filling the rectangle of the owner, visible and enabled as
    // the owner is; false without an X display.
    bool CreateControl(const QRect& rect, QWidget* owner);
    void SetPostToWindow(bool post) { m_postToWindow = post; }
    bool IsConnected() const { return m_connected; }
    int GetDisconnectReason() const { return m_disconnectReason; }

    void OnConnecting() override;
    void OnConnected() override;
    void OnDisconnected(int reason) override;

private:
    void Post(int code);

    QWidget* m_owner = nullptr;
    bool m_postToWindow = false;
    bool m_connected = false;
    int m_disconnectReason = 0;
};

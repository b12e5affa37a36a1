#pragma once
// A plain child window that hosts one window the console does not draw itself (the shadow
// viewer, the remote desktop, the browser) as its first child: it keeps that child filling it,
// hands it the focus and passes window-menu commands on to it. A burst of size changes is
// collected for the resize delay before the child is resized once.
#include "TimerHost.h"

#include <QWidget>

#include <cstdint>

// A hosted window that takes window-menu commands (113 to 121, 127).
class ISysCommandTarget
{
public:
    virtual ~ISysCommandTarget() = default;
    virtual void SysCommand(int id, intptr_t param) = 0;
};

class WrapNonMFCWindow : public QWidget, public ISysCommandTarget, protected CTimerHost
{
public:
    // No window yet; the resize delay is the subclass's.
    WrapNonMFCWindow() = default;
    // Creates the window, then delays resizes by 500 ms.
    WrapNonMFCWindow(const QRect& rect, QWidget* parent, int id);

    bool Create(const QRect& rect, QWidget* parent, int id);
    void ResizeChild();
    bool IsVisible() const { return isVisible(); }
    // The command goes to the first child, when it takes commands.
    void SysCommand(int id, intptr_t param) override;
    // The hosted window, or null.
    QWidget* FirstChild() const;
    bool IsCreated() const { return m_created; }
    int GetResizeDelay() const { return m_resizeDelay; }

protected:
    static constexpr int kResizeTimer = 1;

    void SetResizeDelay(int milliseconds) { m_resizeDelay = milliseconds; }
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Subclasses pass every timer on to this handling after their own.
    void OnTimer(int id) override;

private:
    int m_resizeDelay = 0;
    QWidget* m_parentWindow = nullptr;
    int m_resizeTimer = 0;
    bool m_created = false;
};

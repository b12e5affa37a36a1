#pragma once
// The window of one shadow connection inside the shadow window: the terminal's picture, 1:1 or
// scaled to the window, and (when interactive) the user's keys and mouse sent to the terminal.
// It takes the window-menu commands: the key sequences 113 to 120, the view 115, full screen
// 121 and the shadow print 127.
#include "VNCShared.h"
#include "WrapNonMFCWindow.h"

#include <QWidget>

#include <memory>

class CVNCViewer : public QWidget, public ISysCommandTarget
{
public:
    // Hidden until the connection is up.
    CVNCViewer(std::shared_ptr<CVNCShared> shared, QWidget* parent);

    void SysCommand(int id, intptr_t param) override;
    // A new picture arrived; the window shows once the connection is up.
    void Refresh();
    bool IsInteractive() const { return m_interactive; }
    bool IsScaled() const { return m_scaled; }
    bool IsFullScreen() const { return m_fullScreen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetView(intptr_t flags);
    void SetCursorFor(bool interactive);
    void ToggleFullScreen();
    void Print();
    void SendKey(uint32_t keysym, bool down);
    void SendPointer(QMouseEvent* event);
    // Where the picture is drawn in the window.
    QRect PictureRect() const;

    std::shared_ptr<CVNCShared> m_shared;
    QImage m_picture;
    bool m_interactive;
    bool m_scaled;
    bool m_fullScreen = false;
};

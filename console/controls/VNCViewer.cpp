/*
 * Paints the last picture taken from the shared state and turns key, mouse and menu events into
 * input for the connection thread. Refresh fetches a new copy, and painting, printing and pointer
 * mapping all use that copy, so they agree on its size. SendKey and SendPointer drop their input
 * while the view is not interactive, which covers the menu's key sequences too.
 */
#include "VNCViewer.h"

#include "ShadowPrint.h"
#include "UserPrompts.h"
#include "VNCKeys.h"

#include <QBitmap>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace {

// The interactive cursor: a small dot.
QCursor DotCursor()
{
    QPixmap dot(5, 5);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::white);
    painter.drawEllipse(0, 0, 4, 4);
    return QCursor(dot, 2, 2);
}

int ButtonMask(Qt::MouseButtons buttons)
{
    // These are RFB's button bits: left and right together give 1 + 4 = 5.
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::MiddleButton ? 2 : 0) | (buttons & Qt::RightButton ? 4 : 0);
}

}  // namespace

CVNCViewer::CVNCViewer(std::shared_ptr<CVNCShared> shared, QWidget* parent)
    : QWidget(parent), m_shared(std::move(shared)), m_interactive(!m_shared->options.viewOnly),
      m_scaled(m_shared->options.autoScale)
{
    setObjectName("VNCviewer");
    setWindowTitle("VNCviewer");
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is down.
    setMouseTracking(true);
    if (m_shared->options.normalCursor)
        setCursor(Qt::ArrowCursor);
    else
        SetCursorFor(m_interactive);
    if (parent) setGeometry(parent->rect());
    hide();
}

void CVNCViewer::Refresh()
{
    // Fetched before the connected check: this lets the next update be posted, so a connection
    // made just after the check still brings another Refresh.
    m_picture = m_shared->Picture();
    if (m_shared->HasConnected() && isHidden() && !m_fullScreen) show();
    update();
}

QRect CVNCViewer::PictureRect() const
{
    if (m_picture.isNull()) return {};
    if (!m_scaled) return m_picture.rect();
    // A 1600 by 1200 picture in an 800 by 800 window is drawn 800 by 600 at the top left.
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint(0, 0), size);
}

void CVNCViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) painter.drawImage(PictureRect(), m_picture);
}

void CVNCViewer::SysCommand(int id, intptr_t param)
{
    switch (id) {
    case 115: SetView(param); break;
    case 121: ToggleFullScreen(); break;
    case 127: Print(); break;
    default:
        for (const auto& [keysym, down] : ShadowCommandKeys(id)) SendKey(keysym, down);
        break;
    }
}

void CVNCViewer::SetView(intptr_t flags)
{
    const bool interactive = (flags & 1) != 0;
    // The cursor changes only with the mode, so the arrow of the normal-cursor option survives a
    // change of scaling alone.
    if (interactive != m_interactive) SetCursorFor(interactive);
    m_interactive = interactive;
    m_scaled = (flags & 2) != 0;
    update();
}

void CVNCViewer::SetCursorFor(bool interactive)
{
    if (interactive)
        setCursor(DotCursor());
    else
        setCursor(Qt::ArrowCursor);
}

void CVNCViewer::ToggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    if (m_fullScreen) {
        // Changing the window flag hides the widget, so both branches have to show it again.
        setWindowFlag(Qt::Window, true);
        showFullScreen();
        return;
    }
    setWindowFlag(Qt::Window, false);
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
}

void CVNCViewer::Print()
{
    QPrinter printer;
    if (UserPrompts().ChoosePrinter(printer)) PrintShadow(printer, m_picture, m_shared->title);
}

void CVNCViewer::SendKey(uint32_t keysym, bool down)
{
    if (!m_interactive || !keysym) return;
    CVNCInput input;
    input.keysym = keysym;
    input.down = down;
    m_shared->Send(input);
}

void CVNCViewer::keyPressEvent(QKeyEvent* event) { SendKey(KeysymOf(*event), true); }

void CVNCViewer::keyReleaseEvent(QKeyEvent* event) { SendKey(KeysymOf(*event), false); }

void CVNCViewer::SendPointer(QMouseEvent* event)
{
    const QRect area = PictureRect();
    if (!m_interactive || area.isEmpty()) return;
    const QPointF at = event->position();
    CVNCInput input;
    input.pointer = true;
    // Maps window to picture pixels: with a 1600-wide picture drawn 800 wide, 400 becomes 800.
    // Points outside the picture are clamped to its edge.
    input.x = std::clamp(int(at.x() * m_picture.width() / area.width()), 0, m_picture.width() - 1);
    input.y = std::clamp(int(at.y() * m_picture.height() / area.height()), 0, m_picture.height() - 1);
    // On a release, buttons() no longer includes the released button, so the mask reports it as
    // up.
    input.buttons = ButtonMask(event->buttons());
    m_shared->Send(input);
}

void CVNCViewer::mousePressEvent(QMouseEvent* event) { SendPointer(event); }

void CVNCViewer::mouseReleaseEvent(QMouseEvent* event) { SendPointer(event); }

void CVNCViewer::mouseMoveEvent(QMouseEvent* event) { SendPointer(event); }

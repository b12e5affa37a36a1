/*
 * Keeps the first child widget the size of this window while sparing it the intermediate sizes of
 * a drag. resizeEvent freezes both windows and restarts a timer; OnTimer then calls ResizeChild,
 * which thaws them and applies the final size. m_resizeTimer holds the pending timer's id, 0
 * meaning none. Focus and window-menu commands go to the same child, looked up afresh each time.
 */
#include "WrapNonMFCWindow.h"

WrapNonMFCWindow::WrapNonMFCWindow(const QRect& rect, QWidget* parent, int id)
{
    Create(rect, parent, id);
    // Set after Create, so a resize delivered while the window is being created reaches the child
    // at once.
    m_resizeDelay = 500;
}

bool WrapNonMFCWindow::Create(const QRect& rect, QWidget* parent, int id)
{
    m_parentWindow = parent;
    m_resizeTimer = 0;
    setParent(parent);
    setObjectName(QString::number(id));
    setWindowTitle(QString());
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(rect);
    // Needed after setParent, which hides a widget.
    show();
    m_created = true;
    return true;
}

QWidget* WrapNonMFCWindow::FirstChild() const
{
    // Children that are not widgets, such as timers or layouts, are passed over.
    for (QObject* child : children())
        if (auto* widget = qobject_cast<QWidget*>(child)) return widget;
    return nullptr;
}

void WrapNonMFCWindow::ResizeChild()
{
    // Undoes the freeze of resizeEvent; without it neither window would paint again.
    setUpdatesEnabled(true);
    if (QWidget* child = FirstChild()) {
        child->setUpdatesEnabled(true);
        child->setGeometry(0, 0, width(), height());
        child->update();
    }
}

void WrapNonMFCWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Restarting the timer joins a burst: with a delay of 500, resizes at 0, 200 and 400 ms lead
    // to one child resize at about 900 ms.
    if (m_resizeTimer) KillTimer(m_resizeTimer);
    m_resizeTimer = 0;
    if (m_resizeDelay <= 0) {
        ResizeChild();
        return;
    }
    // The child stays frozen until the sizes stop changing for the delay.
    setUpdatesEnabled(false);
    if (QWidget* child = FirstChild()) child->setUpdatesEnabled(false);
    SetTimer(kResizeTimer, m_resizeDelay);
    m_resizeTimer = kResizeTimer;
}

void WrapNonMFCWindow::OnTimer(int id)
{
    // The 0 test matters because m_resizeTimer is 0 when nothing is pending and would otherwise
    // match.
    if (id != m_resizeTimer || id == 0) return;
    ResizeChild();
    KillTimer(m_resizeTimer);
    m_resizeTimer = 0;
}

void WrapNonMFCWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (QWidget* child = FirstChild()) child->setFocus();
}

void WrapNonMFCWindow::SysCommand(int id, intptr_t param)
{
    // The cast goes across from QWidget to the interface and gives null for a missing child or one
    // without it, so the command is then dropped.
    if (auto* target = dynamic_cast<ISysCommandTarget*>(FirstChild())) target->SysCommand(id, param);
}

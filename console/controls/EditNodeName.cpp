/*
 * Runs the base handler first, as it may leave Enter and Esc ignored, then accepts them.
 */
#include "EditNodeName.h"

#include <QKeyEvent>

void CEditNodeName::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        break;
    default:
        break;
    }
}

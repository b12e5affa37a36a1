#pragma once
// A line edit that keeps Enter and Esc for itself, so that they do not end its dialog.
#include <QLineEdit>

class CEditNodeName : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

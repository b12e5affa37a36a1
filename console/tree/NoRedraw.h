#pragma once
// Redrawing of a widget stays off while the object lives (a branch being built).
#include <QWidget>

class CNoRedraw
{
public:
    explicit CNoRedraw(QWidget& widget) : m_widget(widget), m_was(widget.updatesEnabled()) { widget.setUpdatesEnabled(false); }
    ~CNoRedraw() { m_widget.setUpdatesEnabled(m_was); }
    CNoRedraw(const CNoRedraw&) = delete;
    CNoRedraw& operator=(const CNoRedraw&) = delete;

private:
    QWidget& m_widget;
    bool m_was;
};

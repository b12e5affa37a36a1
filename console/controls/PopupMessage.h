#pragma once
// A framed one-line label that shows a message for a while (or until replaced) and hides itself.
#include "TimerHost.h"

#include <QLabel>

#include <string>

class CPopupMessage : public QLabel, private CTimerHost
{
public:
    // A child of the parent at the rectangle, or at (0, 0, 1, 1).
    explicit CPopupMessage(QWidget* parent, const QRect& rect = QRect(0, 0, 1, 1));

    // Sized to the text, position kept. An empty text hides the label; a positive time hides it
    // after that many milliseconds.
    void SetMessage(const std::string& text, int displayMs);
    bool IsExpired() const { return m_expired; }

protected:
    void OnTimer(int id) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::string m_text;
    int m_displayMs = 0;
    bool m_expired = false;
};

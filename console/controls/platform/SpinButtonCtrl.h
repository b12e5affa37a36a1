#pragma once
// Up and down arrows that step the number in a buddy edit within a range; a step writes the new
// position into the edit and reports it.
#include <QWidget>

#include <cstdint>

#include <string>

class QLineEdit;

// A buddy's text as a position within the range (either order): out-of-range numbers come back
// to the nearer end; a text that is no number gives the lower end and sets the error flag.
int32_t ParseSpinPosition(const std::string& text, int32_t lower, int32_t upper, bool* error = nullptr);
class QToolButton;

class CSpinButtonCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* GetBuddy() const { return m_buddy; }
    // Either order: the lower bound may be the larger, as the arrows then count down.
    void SetRange32(int32_t lower, int32_t upper);
    void GetRange32(int32_t& lower, int32_t& upper) const;
    // Writes the position, clamped into the range, into the buddy.
    void SetPos32(int32_t position);
    // The buddy's number clamped into the range; a text that is no number gives the lower end
    // and sets the error flag when asked.
    int32_t GetPos32(bool* error = nullptr) const;
    // Up (+1) or down (-1) one step, as the arrows do.
    void Step(int direction);

signals:
    // After an arrow changed the position.
    void PositionChanged(int32_t position);
    // An arrow's step (+1 up, -1 down) before any clamping, for owners that count on their own.
    void Stepped(int direction);

private:
    int32_t Clamp(int64_t value) const;
    QLineEdit* m_buddy = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int32_t m_lower = 0;
    int32_t m_upper = 100;
};

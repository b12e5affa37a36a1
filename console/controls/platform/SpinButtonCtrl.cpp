/*
 * Uses the buddy's text as the one place the position is stored. Step reads it through GetPos32,
 * moves by one, writes it back with SetPos32 and then emits its signals. Reading and writing both
 * clamp to the range, whose ends may be in either order.
 */
#include "SpinButtonCtrl.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

int32_t ParseSpinPosition(const std::string& text, int32_t lower, int32_t upper, bool* error)
{
    const size_t first = text.find_first_not_of(" \t");
    // Spaces and tabs around the number are ignored; a text of nothing else becomes empty and
    // counts as bad.
    const std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    int64_t value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, failure] = std::from_chars(trimmed.data(), end, value);
    // from_chars leaves the value untouched on overflow, so the sign picks the extreme. Twenty
    // nines in a range of 0 to 100 thus give 100, without an error.
    if (failure == std::errc::result_out_of_range && stop == end) value = trimmed[0] == '-' ? INT64_MIN : INT64_MAX;
    // The whole text must be a number: "12x" stops early and is bad, as is "+5", since from_chars
    // takes no plus sign.
    const bool bad = trimmed.empty() || stop != end || (failure != std::errc() && failure != std::errc::result_out_of_range);
    if (error) *error = bad;
    if (bad) return lower;
    // std::clamp needs its bounds in order, hence min and max for a reversed range.
    return int32_t(std::clamp<int64_t>(value, std::min(lower, upper), std::max(lower, upper)));
}

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent)
{
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    // A held arrow keeps emitting clicked, so it goes on stepping.
    m_up->setAutoRepeat(true);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    m_down->setAutoRepeat(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(arrow);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// The edit is not owned; it must outlive this control or be replaced with null.
void CSpinButtonCtrl::SetBuddy(QLineEdit* buddy) { m_buddy = buddy; }

// The buddy's text stays as it is; the new range applies at the next read or write.
void CSpinButtonCtrl::SetRange32(int32_t lower, int32_t upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CSpinButtonCtrl::GetRange32(int32_t& lower, int32_t& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int32_t CSpinButtonCtrl::Clamp(int64_t value) const
{
    return int32_t(std::clamp<int64_t>(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper)));
}

void CSpinButtonCtrl::SetPos32(int32_t position)
{
    if (m_buddy) m_buddy->setText(QString::number(Clamp(position)));
}

int32_t CSpinButtonCtrl::GetPos32(bool* error) const
{
    return ParseSpinPosition(m_buddy ? m_buddy->text().toStdString() : std::string(), m_lower, m_upper, error);
}

void CSpinButtonCtrl::Step(int direction)
{
    // The arrows count from the lower towards the upper end of the range.
    const int64_t step = m_lower <= m_upper ? direction : -direction;
    // The 64-bit sum cannot overflow at the ends of int32_t. At 100 in a range of 0 to 100, up
    // gives 101, which is clamped back to 100, and both signals are still sent. A buddy text that
    // is no number counts from the lower end.
    const int32_t position = Clamp(int64_t(GetPos32()) + step);
    SetPos32(position);
    emit Stepped(direction);
    emit PositionChanged(position);
}

#include "moc_SpinButtonCtrl.cpp"

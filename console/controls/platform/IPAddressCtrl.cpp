/*
 * Builds the address from four line edits and steers the focus between them. Typing goes through
 * eventFilter first and then through the field's textEdited handler; the two share m_advancedTo,
 * so that a period typed after an automatic advance does not advance again. Setting values from
 * code uses setText, which does not raise textEdited, so FieldChanged stays silent.
 */
#include "IPAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int index = 0; index < 4; ++index) {
        if (index > 0) layout->addWidget(new QLabel(".", this));
        auto* field = new QLineEdit(this);
        field->setObjectName(QString("Field%1").arg(index));
        // The field is the validator's parent and deletes it.
        field->setValidator(new QIntValidator(0, 255, field));
        field->setMaxLength(3);
        field->setAlignment(Qt::AlignCenter);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            // Three digits move on to the next field, as the common control does.
            if (text.size() == 3 && index < 3) {
                MoveTo(index + 1);
                m_advancedTo = index + 1;
            }
            // Sent after the move, so a listener finds the focus already on the next field.
            emit FieldChanged(index);
        });
        layout->addWidget(field, 1);
        m_fields[size_t(index)] = field;
    }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    // The filter sees a key before the field does, so the mark is cleared here before the same key
    // can set it again. It therefore lasts for exactly one following key press.
    const int advancedTo = std::exchange(m_advancedTo, -1);
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Period) return QWidget::eventFilter(watched, event);
    // A "." moves on from a field that holds digits. The one typed just after three digits moved
    // on ends the field before, so "192.168.100.200" typed whole fills the four fields.
    for (int index = 0; index < 3; ++index)
        if (watched == m_fields[size_t(index)] && index != advancedTo && !m_fields[size_t(index)]->text().isEmpty())
            MoveTo(index + 1);
    // The period is swallowed in each case, also in a blank field and in the last one.
    return true;
}

void CIPAddressCtrl::MoveTo(int index)
{
    // The field's digits are selected, so typing replaces them.
    m_fields[size_t(index)]->setFocus();
    m_fields[size_t(index)]->selectAll();
}

void CIPAddressCtrl::SetFields(const std::array<int, 4>& values)
{
    // A negative value stands for a blank field, which differs from a field showing 0.
    for (size_t index = 0; index < 4; ++index)
        m_fields[index]->setText(values[index] < 0 ? QString() : QString::number(values[index]));
}

void CIPAddressCtrl::SetAddress(uint8_t field0, uint8_t field1, uint8_t field2, uint8_t field3)
{
    SetFields({field0, field1, field2, field3});
}

void CIPAddressCtrl::SetAddress(uint32_t address)
{
    // The casts keep the low eight bits of each shift: 0xC0A80001 becomes 192, 168, 0, 1.
    SetAddress(uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address));
}

// The count tells a blank field from a 0: fields 10, blank, 0 and 1 give 10, 0, 0, 1 and return 3.
int CIPAddressCtrl::GetAddress(uint8_t& field0, uint8_t& field1, uint8_t& field2, uint8_t& field3) const
{
    std::array<uint8_t*, 4> out{&field0, &field1, &field2, &field3};
    int filled = 0;
    for (size_t index = 0; index < 4; ++index) {
        const QString text = m_fields[index]->text();
        *out[index] = uint8_t(std::min(text.toInt(), 255));
        if (!text.isEmpty()) ++filled;
    }
    return filled;
}

void CIPAddressCtrl::ClearAddress() { SetFields({-1, -1, -1, -1}); }

bool CIPAddressCtrl::IsBlank() const
{
    for (QLineEdit* field : m_fields)
        if (!field->text().isEmpty()) return false;
    return true;
}

#include "moc_IPAddressCtrl.cpp"

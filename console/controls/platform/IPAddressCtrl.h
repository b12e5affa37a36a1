#pragma once
// The four-field IPv4 address control: each field 0..255 or blank, set and read whole or by
// field, cleared, tested for blank, and a signal when the user changes a field.
#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

class CIPAddressCtrl : public QWidget
{
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    void SetAddress(uint8_t field0, uint8_t field1, uint8_t field2, uint8_t field3);
    // Host order: field 0 is the high byte.
    void SetAddress(uint32_t address);
    // The number of fields that are not blank; blank fields read 0.
    int GetAddress(uint8_t& field0, uint8_t& field1, uint8_t& field2, uint8_t& field3) const;
    void ClearAddress();
    bool IsBlank() const;
    QLineEdit* Field(int index) const { return m_fields[size_t(index)]; }

signals:
    // A field's text changed by the user.
    void FieldChanged(int field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFields(const std::array<int, 4>& values);
    void MoveTo(int index);
    std::array<QLineEdit*, 4> m_fields{};
    // The field three digits moved on to, until the next key.
    int m_advancedTo = -1;
};

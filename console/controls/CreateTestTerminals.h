#pragma once
// Asks how many test terminals to create (dialog 392).
class QWidget;

class CCreateTestTerminals
{
public:
    explicit CCreateTestTerminals(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CCreateTestTerminals() = default;
    int DoModal();

    int count = 100;

private:
    QWidget* m_parent;
};

#pragma once
// Asks for a drive letter (dialog 356); OK stores the text typed as the value.
#include <string>

class QWidget;

class CGetDriveLetter
{
public:
    explicit CGetDriveLetter(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CGetDriveLetter() = default;
    int DoModal();

    std::string prompt;
    std::string value;

private:
    QWidget* m_parent;
};

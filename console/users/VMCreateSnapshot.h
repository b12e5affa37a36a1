#pragma once
// Dialog 741: the name, description and options of a new snapshot, or in rename mode the new
// name and description of one. After IDOK the members hold the input; nothing is checked.
#include <string>

class QWidget;

class CVMCreateSnapshot
{
public:
    explicit CVMCreateSnapshot(QWidget* parent = nullptr) : m_parent(parent) {}
    int DoModal();

    // The machine's 3-bit state: 0 powered off or unknown, 1 powered on, 2 suspended.
    int PowerState = 0;
    bool Rename = false;
    std::string Name;
    std::string Description;
    bool IncludeMemory = true;
    bool QuiesceFileSystem = false;

private:
    QWidget* m_parent;
};

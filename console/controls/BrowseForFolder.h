#pragma once
// The folder chooser: "Choose a folder", opened at the initial folder; the chosen path is read
// afterwards.
#include <string>

class QWidget;

class CBrowseForFolder
{
public:
    explicit CBrowseForFolder(QWidget* owner = nullptr) : m_owner(owner) {}
    virtual ~CBrowseForFolder() = default;

    // 1 (OK) when a folder was chosen, else 2 (Cancel).
    int DoModal();

    std::string initialFolder;
    std::string chosenPath;
    std::string displayName;

private:
    QWidget* m_owner;
};

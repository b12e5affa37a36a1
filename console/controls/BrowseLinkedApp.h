#pragma once
// Picks a linked application's program through the file dialog. A chosen network path
// ("\\server\share\...") becomes a path on a local drive letter the user names; a quoted path
// keeps its quotes and its form.
#include <string>

class QWidget;

class CBrowseLinkedApp
{
public:
    CBrowseLinkedApp(std::string& path, QWidget* parent = nullptr) : m_path(path), m_parent(parent) {}
    virtual ~CBrowseLinkedApp() = default;
    // The file dialog's result.
    int DoModal();

private:
    std::string& m_path;
    QWidget* m_parent;
};

// The network path on the local drive: the letter, ":" and what is left after dropping the server
// (and a share ending in "$" or ":").
std::string LocalDrivePath(const std::string& networkPath, const std::string& letter);

#pragma once
// Lets the user pick a file on a server (dialog 171), or add one from this computer, which is
// uploaded and installed there.
#include <string>

class CServer;
class QDialog;
class QListWidget;
class QWidget;

class FileList
{
public:
    explicit FileList(CServer* server, QWidget* parent = nullptr) : m_server(server), m_parent(parent) {}
    virtual ~FileList() = default;
    // The chosen name on OK, else empty.
    std::string GetFile();

    std::string chosenFile;

private:
    void Fill(QListWidget& list);
    void Add(QDialog& dialog, QListWidget& list);

    CServer* m_server;
    QWidget* m_parent;
};

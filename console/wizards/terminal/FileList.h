#pragma once
// Lets the user pick a file on a server (dialog 171), or add one from this computer, which is
// uploaded and installed there.
#include "ServerRef.h"

#include <string>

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

    // The picker and the dialog run events: the server may be removed meanwhile.
    CServerRef m_server;
    QWidget* m_parent;
};

#pragma once
// "Select Display Client" (dialog 409): one of the server's display clients.
#include <cstdint>

class CServer;
class QWidget;

class CPermissionGroupSelectServerGroup
{
public:
    explicit CPermissionGroupSelectServerGroup(CServer* server, QWidget* parent = nullptr)
        : Server(server), m_parent(parent)
    {
    }
    int DoModal();

    CServer* Server = nullptr;
    // -1 when none was chosen.
    int64_t SelectedId = -1;

private:
    QWidget* m_parent;
};

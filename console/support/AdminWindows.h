#pragma once
// The administration feature's windows that other features open; RegisterAdminWindows() fills them.
#include <functional>

class CServer;
class CServerInterface;
class QDialog;
class QWidget;

struct CAdminWindows
{
    // "Corviskline Server Properties" of the server, modal.
    std::function<void(QWidget* parent, CServer* server)> editServerProperties;
    // "Corviskline Server List" of the server, modal; the wizard saves the list itself.
    std::function<void(QWidget* parent, CServer* server)> editServerList;
    // The modeless continuous-synchronisation window, shown at once and parentless; it deletes
    // itself when it exits, which its reject() does.
    std::function<QDialog*(CServer* source, CServerInterface* servers)> startContinuousSync;
};

CAdminWindows& AdminWindows();

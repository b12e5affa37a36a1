#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CCameraPropertyTable;
class CServer;
class CTSGroupData;
class CTerminalServerData;
class QWidget;

// The server wizards' windows that other features open; RegisterServerWizardsWindows() fills them.
// Each runs its wizard on a record its caller has bound and is true when the wizard was finished.
struct CServerWizardsWindows
{
    std::function<bool(QWidget* parent, CServer* server, CTerminalServerData& data, const std::string& caption)>
        editTerminalServer;
    std::function<bool(QWidget* parent, CServer* server, CTSGroupData& data, const std::string& caption)>
        editDisplayClient;
    std::function<bool(QWidget* parent, CServer* server, CTSGroupData& data, int64_t overlayId,
                       const std::string& caption)>
        editOverlay;
    // Kind 1 or 4 is a camera, any other a camera group.
    std::function<bool(QWidget* parent, CServer* server, CCameraPropertyTable& table, int kind,
                       const std::string& caption)>
        editCamera;
};

CServerWizardsWindows& ServerWizardsWindows();

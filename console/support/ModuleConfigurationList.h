#pragma once
// The ordered modules of a terminal or terminal group, loaded and saved with the node.
#include "ModuleConfiguration.h"

#include <vector>

class CTerminalConfiguration;

class CModuleConfigurationList : public std::vector<CModuleConfiguration>
{
public:
    virtual ~CModuleConfigurationList() = default;

    void Load(CTerminalConfiguration& configuration, int64_t nodeId);
    void LoadModuleList(CTerminalConfiguration& configuration, int64_t nodeId);
    // A new node starts with its group's modules.
    void LoadFromParent(CTerminalConfiguration& configuration, int64_t nodeId);
    // True when the server took every statement; the remaining modules are saved after a failure.
    bool Save(CTerminalConfiguration& configuration, int64_t nodeId);
    // Each moves the entry of the module's InstallId one place; false when nothing moved.
    bool MoveUp(const CModuleConfiguration& module);
    bool MoveDown(const CModuleConfiguration& module);
    // A module attached in the editor gets its own negative id (-1, -2, ...) until it is saved.
    int32_t TakeTemporaryInstallId() { return --m_lastTemporaryInstallId; }

private:
    int32_t m_lastTemporaryInstallId = 0;
};

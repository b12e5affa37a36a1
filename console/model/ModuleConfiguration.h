#pragma once
// One configured module of the node being edited, with its property values.
#include <cstdint>
#include <string>
#include <vector>

class CServer;

struct CModuleProperty
{
    std::string Name;
    std::string Description;
    std::string Value;
    std::string Type;
    std::string Extra;
    // The value comes from the node's group.
    bool FromGroup = false;
    // The value must be written.
    bool Changed = false;
};

class CModuleConfiguration
{
public:
    explicit CModuleConfiguration(CServer* server = nullptr) : Server(server) {}
    virtual ~CModuleConfiguration() = default;
    CModuleConfiguration(const CModuleConfiguration&) = default;
    CModuleConfiguration& operator=(const CModuleConfiguration&) = default;

    // The node's values for a saved module, else the module's defaults.
    void LoadParameters(int64_t nodeId);
    // True when the server took the changed values (or nothing changed).
    bool SaveSettings(int64_t nodeId);
    void MarkAllChanged();
    void MarkRemoved();

    std::string ModId;
    std::string Description;
    // The `ConfiguredModules` row; negative while the module is not saved for this node.
    int32_t InstallId = -1;
    bool Modified = false;
    bool HasSettings = false;
    bool HasProperties = false;
    bool FromGroup = false;
    bool Used = false;
    int32_t Order = 0;
    bool Removed = false;
    std::vector<CModuleProperty> Properties;
    CServer* Server = nullptr;
};

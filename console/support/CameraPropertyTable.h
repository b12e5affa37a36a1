#pragma once
// The attribute rows of one IP camera or camera group while it is created or edited: the
// server's defaults or stored rows, the capabilities and option rows of its model, the checks
// of its name and address, and the save with its place in the camera tree.
#include "DataTable.h"
#include "PropertyTable.h"

#include <string>

class CCameraPropertyTable : public CPropertyTable
{
public:
    explicit CCameraPropertyTable(CServer* server);

    void SetParentId(int64_t id);
    // A different group empties the cached sibling names.
    void MoveToParent(int64_t id);
    int64_t GetParentId() const { return m_parentId; }

    void Load() override;
    int Save() override;
    void LoadDefaults() override;

    void SetModel(const std::string& modelId);
    // Adds the current model's option rows the object lacks; drops option rows added in this
    // edit that the model no longer has.
    void ApplyModelOptions();
    // True, with the message, when the name is refused.
    bool CheckName(std::string& message);
    bool Validate(std::string& message);
    bool IsGroup() const;
    // V1 of the model's capability row of the attribute, or empty.
    std::string GetCapability(const std::string& attribute) const;

    const CDataTable& GetModelCapabilities() const { return m_capabilities; }
    const CDataTable& GetModelOptions() const { return m_options; }
    const std::string& GetModelName() const { return m_modelName; }

private:
    void AddOptionalColumn();
    void LoadSiblingNames();

    int64_t m_parentId = -1;
    int64_t m_initialParentId = -1;
    CDataTable m_siblings;
    CDataTable m_capabilities;
    std::string m_modelName;
    CDataTable m_options;
};

// "Optional" marks the rows added for the current model's options; it never reaches the server.
inline constexpr const char* kOptionalColumn = "Optional";

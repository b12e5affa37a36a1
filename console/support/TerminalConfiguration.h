#pragma once
// The editable configuration of one terminal: its attribute rows (with what its group imposes),
// modules, schedule, overrides and access groups, and the save of all of them in a fixed order.
#include "EventScheduleConfiguration.h"
#include "ModuleConfigurationList.h"
#include "NodeConfiguration.h"

#include <string>

class CTerminalConfiguration : public CNodeConfiguration
{
public:
    // A new terminal (kind 4) or, through CGroupConfiguration, a new group (kind 2).
    CTerminalConfiguration(CServer* server, int64_t parentId, const std::string& mac, const std::string& model, int kind);
    CTerminalConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId);
    ~CTerminalConfiguration() override;

    void SetParentId(int64_t groupId) override;
    bool Validate(std::string* message, bool skip) override;
    void SetModel(const std::string& model) override;
    bool SaveWithUI(QWidget* window) override;
    bool Write(QWidget* window) override;
    bool CheckName(std::string& message, bool skip) override;
    void CopyFrom(int64_t sourceId) override;
    void AddExtendedDefaults() override;
    void LoadOverrides(int64_t nodeId) override;
    virtual std::string GetDefaultMac();

    void LoadAll(int64_t nodeId);
    void LoadDefaults();
    // The server's resolved rows of one node ("TerminalProps"); false when the call failed.
    bool LoadProperties(int64_t nodeId, CDataTable& table);
    void LoadOwnProperties(int64_t nodeId);
    void ReloadModules(int64_t nodeId);
    void ReloadOwnModules();
    using CNodeConfiguration::LoadSchedule;
    void LoadSchedule(int64_t nodeId);
    void InitBrevanes();
    // The new node's id, locked by this console; -1 when the server made none.
    int64_t CreateNode(const std::string& name, int64_t parentId);
    bool TakeGroupAttribute(CDataTable& own, const CDataTable& group, int64_t ownRow);
    bool TakeGroupAttributeByName(CDataTable& own, const CDataTable& group, const std::string& attribute);

    CModuleConfigurationList Modules;
    CEventScheduleTerminalConfiguration Schedule;

protected:
    // The existence checks before a save; the box's text names a terminal or a group.
    bool CheckExistenceAndSave(QWidget* window, const std::string& vanishedText);
    bool CheckPublishedApp(std::string& message) const;
    // A vanished node is created again from everything the object holds.
    void MarkForRecreation();
    // Of the terminal objects listed; true when there were none or the server took the statement.
    bool DeleteScheduledEvents(const CInt64Array& ids);
};

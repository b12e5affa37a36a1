#pragma once
// The editable configuration of one Sentrel user: its attribute rows (with what its group
// imposes), access groups, overrides and event schedule, checked and saved in one write.
#include "EventScheduleConfiguration.h"
#include "NodeConfiguration.h"

#include <string>

class CUserConfiguration : public CNodeConfiguration
{
public:
    CUserConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId);
    // A new user (kind 8192) or, through CUserGroupConfiguration, a new group (kind 4096).
    CUserConfiguration(CServer* server, int64_t parentId, int kind);
    ~CUserConfiguration() override;

    void SetParentId(int64_t groupId) override;
    bool Validate(std::string* message, bool skip) override;
    bool Write(QWidget* window) override;
    bool CheckName(std::string& message, bool skip) override;
    void CopyFrom(int64_t sourceId) override;
    void LoadOverrides(int64_t nodeId) override;

    void Load(int64_t nodeId);
    void LoadDefaults();
    // The server's resolved rows of one user or group ("UserProps"); false when the call failed.
    bool LoadProperties(int64_t nodeId, CDataTable& table);
    bool CheckCardNumber(std::string& message);
    // The server's verdict on a plain password under the object's effective rules.
    bool ValidatePassword(const std::string& password, std::string& message);
    // The new user's id, locked by this console; -1 when the server made none.
    int64_t CreateUser(const std::string& name, int64_t parentId);

    CEventScheduleUserConfiguration Schedule;

private:
    void CopyPermissions(int64_t sourceId);
    void CopySchedule(int64_t sourceId);
};

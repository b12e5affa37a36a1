#pragma once
// The editable form of one node of the server's hierarchies (terminal, terminal group, user, user
// group): its attribute rows with the inheritance columns the server computes, its access groups,
// its per-display-client overrides, its name and group. Each step of validating and writing is a
// virtual operation, so each kind of node plugs in its own loading, checks and writing.
#include "ObjectPermissions.h"
#include "OverrideConfigurationTable.h"
#include "PropertyTable.h"
#include "StringArrayEx.h"
#include "TableIdArray.h"

#include <string>
#include <vector>

class CEventScheduleConfiguration;
class CServer;

// Names of terminals, groups and users: the tree holds at most this many characters of a node's
// text, so a longer name would be cut when its node moves.
constexpr size_t kMaxNameCharacters = 127;
inline constexpr const char* kNameTooLong = "Name may have at most 127 characters.";
// True when the UTF-8 name has more characters than a name may have.
bool IsNameTooLong(const std::string& name);
class QWidget;
struct TREEITEMDATA;

class CNodeConfiguration
{
public:
    CNodeConfiguration(CServer* server, int64_t parentId, int kind);
    CNodeConfiguration(CServer* server, const TREEITEMDATA& item, int64_t parentId);
    CNodeConfiguration(const CNodeConfiguration&) = delete;
    CNodeConfiguration& operator=(const CNodeConfiguration&) = delete;

    virtual ~CNodeConfiguration();
    virtual void SetParentId(int64_t groupId);
    virtual bool IsMoved() const;
    // Null message: the caller wants no text.
    virtual bool Validate(std::string* message, bool skip);
    virtual std::string GetModel() const;
    virtual void SetModel(const std::string& model);
    virtual bool Finish(QWidget* window);
    // False keeps the wizard open: a refused check, or a write the server did not take whole.
    virtual bool SaveWithUI(QWidget* window);
    // True when every statement of the write succeeded.
    virtual bool Write(QWidget* window);
    virtual bool IsNameValid(bool skip);
    virtual bool CheckName(std::string& message, bool skip);
    virtual void CopyFrom(int64_t sourceId);
    virtual bool CanSave();
    virtual void AddExtendedDefaults();
    virtual void LoadOverrides(int64_t nodeId);

    void InitColumns();
    void SetServer(CServer* server);
    CServer* GetServer() const { return Server; }
    bool IsConnected() const;
    int64_t GetId() const { return Properties.GetNodeId(); }
    int64_t GetParentId() const { return NewParentId; }
    const std::string& GetName() const { return Name; }
    void SetName(const std::string& name);
    void SetNodeId(int64_t id) { Properties.SetNodeId(id); }

    std::string GetValue(const std::string& attribute) const;
    std::string GetOwnValue(const std::string& attribute) const;
    std::string GetGroupValue(const std::string& attribute) const;
    int64_t IsValueFromGroup(const std::string& attribute) const;
    bool GetUseGroupValue(const std::string& attribute) const;
    bool HasAttribute(const std::string& attribute) const;
    void SetValue(const std::string& attribute, const std::string& value, bool impose);
    void SetUseGroupValue(const std::string& attribute, bool impose);
    void AddAttribute(const std::string& attribute, const std::string& value, const std::string& type, bool impose);

    void LoadPermissions();
    bool HasPermission(const std::string& right);
    bool Lock(int64_t nodeId);
    bool Unlock(int64_t nodeId);
    bool UnlockSelf();
    // The schedule of a node: its columns only for -1, else its events.
    void LoadSchedule(int64_t nodeId, CEventScheduleConfiguration& schedule);

    void GetIntegrityChanges(std::vector<std::string>& changes);
    void RunIntegrityCheck(QWidget* window);

    int CountWorkstationGroups(const CTableIdArray& ids);
    bool HasTerminalServicesGroup(const CTableIdArray& ids);
    bool HasFallomirGroup(const CTableIdArray& ids);
    int GetWorkstationGroupCount();
    bool UsesTerminalServicesGroup();
    bool UsesFallomir();
    // The list index of the next (forward true) or previous WORKSTATION display client, or -1.
    int FindWorkstationGroup(int position, bool forward);

    // "Terminals" for terminals and terminal groups, "Users" for users and user groups.
    std::string TableByKind() const;
    bool IsGroupKind() const { return Kind == 2 || Kind == 4096; }

    bool DefaultNode = false;
    bool IsNew = false;
    bool LockedByMe = false;
    bool Finished = false;
    bool NameServer = false;
    // The grouping picture the monitor layout page chose; -1 for none.
    int ScreenLayout = -1;
    CObjectPermissions Permissions;
    COverrideConfigurationTable Overrides;
    CPropertyTable Properties;
    CServer* Server = nullptr;
    int64_t NewParentId = 0;
    int64_t LoadedParentId = 0;
    std::string Name;
    CStringArrayEx PermissionNames;
    std::string CreateRight;
    std::string EditRight;
    int Kind = 0;

protected:
    // The effective "TerminalServerGroup" list.
    CTableIdArray DisplayClientIds() const;
    // Validation and write with the boxes of a failure; see SaveWithUI.
    bool ValidateAndWrite(QWidget* window);
    // When the connection is gone: the status text cleared and the user told; true.
    bool ConnectionLost() const;
    static void SetStatus(const std::string& text);
    // A node the server has just created: later saves update it, under this console's lock.
    void AdoptCreatedId(int64_t id);
    // Moves a saved node to its new group in `table`, keyed by `idColumn`; false when refused.
    bool SaveMove(const char* table, const char* idColumn);
    // A write that lost its connection ends with the status text cleared; true then.
    bool WriteConnectionGone() const;
};

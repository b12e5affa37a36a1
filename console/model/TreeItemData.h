#pragma once
// The record every node of the server tree carries: what the node stands for, the object it
// shows, its live state and the commands it allows. The tree holds it by reference count.
#include <cstdint>
#include <string>

struct TREEITEMDATA
{
    TREEITEMDATA();
    virtual ~TREEITEMDATA() = default;
    TREEITEMDATA(const TREEITEMDATA&) = default;
    TREEITEMDATA& operator=(const TREEITEMDATA&) = default;

    int64_t Id;
    std::string Name;
    std::string Alias;
    std::string Key;
    int64_t SecondId;
    uint32_t Kind;
    uint32_t SubKind;
    unsigned Locked : 1;
    // Only the low three bits are kept, read signed: 4 reads -4, 7 reads -1.
    int State : 3;
    unsigned Disabled : 1;
    unsigned CanModify : 1;
    unsigned CanRename : 1;
    unsigned CanDelete : 1;
    unsigned CanLock : 1;
    unsigned SortByName : 1;
    unsigned CanRestart : 1;
    unsigned CanCalibrate : 1;
    unsigned CanDisable : 1;
    unsigned UseServerGroups : 1;
    unsigned FromUser : 1;
    int32_t ImageHint = 0;
    int32_t RefCount;

    // Keeps the low three bits of the value.
    void SetState(int state) { State = (state & 7) > 3 ? (state & 7) - 8 : state & 7; }
    // The state's low three bits, unsigned.
    int GetStateBits() const { return State & 7; }

    void Reset();
    void ApplyKindRights();

    void SetServerNode(const std::string& name);
    void SetFolder(const std::string& name, uint32_t kind, uint32_t subKind);
    void SetUsersFolder(const std::string& name);
    void SetTerminalGroup(const std::string& name, int64_t id, bool useServerGroups, bool locked);
    void SetTerminal(const std::string& name, int64_t id, bool locked, int state, bool useServerGroups, bool disabled);
    void SetShadowTerminal(const std::string& name, int64_t id, bool locked, int state, bool useServerGroups, bool disabled);
    void SetTerminalServer(const std::string& name, int64_t id, uint32_t subKind, int state);
    void SetTerminalServer(const std::string& name, int64_t id, uint32_t subKind, int state, bool disabled);
    void SetDisplayClient(const std::string& name, int64_t id, uint32_t subKind, bool locked, bool fromUser);
    void SetTerminalDisplayClient(const std::string& name, int64_t id, uint32_t subKind, bool locked, bool fromUser);
    void SetUserGroup(const std::string& name, int64_t id, bool locked);
    void SetUser(const std::string& name, int64_t id, bool locked, int state, bool disabled);
    void SetCamera(const std::string& name, int64_t id, uint32_t subKind, int state, bool locked);
    void SetOverlay(const std::string& name, int64_t id, int state);
    void SetVCenterObject(const std::string& name, int64_t id, uint32_t subKind, int state, bool locked);
    void SetVCenterObjectByKey(const std::string& name, const std::string& key, uint32_t subKind, int state, bool locked);

    void SetAlias(const std::string& alias, int64_t secondId);
    // "Name (Alias)" for a terminal or user with an alias, else the name.
    std::string GetDisplayText() const;
    // The kind is equal and the sub-kind -1, equal or sharing a bit.
    bool IsKind(uint32_t kind, int32_t subKind) const;
    int AddRef() { return ++RefCount; }
    int Release() { return --RefCount; }

private:
    void Fill(uint32_t kind, uint32_t subKind, const std::string& name, int64_t id);
};

#pragma once
// The workstations a WORKSTATION display client reaches: physical machines by address, or
// virtual machines and apps of a vCenter inventory, in the stored "Workstations" form.
#include <cstdint>
#include <string>
#include <vector>

struct CWorkstationEntry
{
    bool isVirtual = false;
    // Virtual only: the inventory id, the vCenter server, "VirtualMachine" or "VirtualApp", and
    // the vCenter's own id of the object.
    int64_t objectId = -1;
    int64_t serverId = 0;
    std::string objectType;
    std::string vcenterObjectId;
    // Physical only.
    std::string address;
    std::string displayName;

    std::string Format() const;
};

// The fields of each stored entry: entries split at ";", fields at ","; empty entries skipped.
std::vector<std::vector<std::string>> SplitWorkstations(const std::string& value);
// A physical entry of the fields; missing fields read as empty.
CWorkstationEntry PhysicalWorkstation(const std::vector<std::string>& fields);
// Whether the fields describe a virtual entry ("VirtualMachine" first); its four fields are the
// reader's to check.
bool IsVirtualWorkstation(const std::vector<std::string>& fields);
std::string FormatWorkstations(const std::vector<CWorkstationEntry>& entries);
// A name the stored form can hold: no "," or ";".
bool IsStorableWorkstationText(const std::string& text);

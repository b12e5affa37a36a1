#pragma once
// Decoding of vCenter's SOAP replies. Every decoder throws CVimError(VIM_MALFORMED_REPLY) when an
// element it needs is missing or of an unknown type; a fault reply throws CVimError(VIM_FAULT).
#include "VimError.h"
#include "VimRecords.h"
#include "VimXml.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VimMoRef
{
    std::string type;
    std::string value;
};

class CVimFault : public CVimError
{
public:
    CVimFault(const std::string& type, const std::string& text) : CVimError(VIM_FAULT, text), m_type(type) {}
    // The fault's type without "Fault" ("NotAuthenticated", "ManagedObjectNotFound").
    const std::string& Type() const { return m_type; }

private:
    std::string m_type;
};

struct VimReply
{
    VimXmlDoc doc;
    xmlNode* response = nullptr;  // <method>Response
};

// Throws CVimFault for a fault, CVimError for anything but <method>Response in a SOAP body.
VimReply DecodeVimReply(std::string_view body, std::string_view method);

struct VimServiceContent
{
    VimMoRef rootFolder;
    VimMoRef propertyCollector;
    VimMoRef sessionManager;
    VimMoRef scheduledTaskManager;
    VimMoRef taskManager;
};
VimServiceContent DecodeServiceContent(const xmlNode* response);

VimMoRef DecodeMoRef(const xmlNode* node);
// The reference that a method returns in its returnval.
VimMoRef DecodeReturnedMoRef(const xmlNode* response);
std::vector<VimMoRef> DecodeReturnedMoRefs(const xmlNode* response);

// One object of a property retrieval, its properties by name.
struct VimObjectContent
{
    VimMoRef obj;
    std::vector<std::pair<std::string, const xmlNode*>> properties;
    const xmlNode* Find(std::string_view name) const;
};
// The objects of a RetrievePropertiesEx or ContinueRetrievePropertiesEx reply; the token is empty on
// the last page.
std::vector<VimObjectContent> DecodeRetrieveResult(const xmlNode* response, std::string& token);

// A property value as text: arrays joined by ',', references by their value.
std::string VimValueText(const xmlNode* value);

// Inventory objects with the references of their parents, made into records with parent indexes.
struct VimInventoryItem
{
    VimInventoryRecord record;
    std::string parentType;
    std::string parentId;
};
std::vector<VimInventoryItem> DecodeInventoryObjects(const std::vector<VimObjectContent>& objects);
std::vector<VimInventoryRecord> IndexInventory(std::vector<VimInventoryItem> items);

// Property paths watched on virtual machines and the record path and name each becomes.
struct VimWatchedProperty
{
    const char* vimPath;
    const char* path;
    const char* name;
};
const std::vector<VimWatchedProperty>& VimWatchedProperties();

// Records of a WaitForUpdatesEx reply; filterKinds maps a filter's value to its update kind. An
// empty reply (nothing new) gives no records and keeps the version.
std::vector<VimUpdateRecord> DecodeUpdateSet(const xmlNode* response, const std::map<std::string, int32_t>& filterKinds,
                                             std::string& version);

// A TaskInfo as "TaskInfo" properties, in a fixed order, absent fields left out.
std::vector<std::pair<std::string, std::string>> DecodeTaskInfo(const xmlNode* info);

// A VirtualMachineSnapshotInfo flattened in pre-order.
std::vector<VimSnapshotRecord> DecodeSnapshotInfo(const xmlNode* info);

VimScheduledTaskRecord DecodeScheduledTaskInfo(const xmlNode* info, const VimMoRef& task);

#include "VimTraversal.h"

#include "VimRequest.h"

#include <initializer_list>

static std::string Traversal(const char* name, const char* type, const char* path, std::initializer_list<const char*> next)
{
    std::string spec = "<selectSet xsi:type=\"TraversalSpec\">" + VimElement("name", name) + VimElement("type", type) +
                       VimElement("path", path) + VimBoolElement("skip", false);
    for (const char* step : next) spec += "<selectSet>" + VimElement("name", step) + "</selectSet>";
    return spec + "</selectSet>";
}

std::string VimInventoryObjectSet(const VimMoRef& rootFolder)
{
    const std::initializer_list<const char*> fromFolder = {"folder", "dcVm", "dcHost", "dcDatastore", "dcNetwork",
                                                           "crHost", "crPool", "poolPool", "poolVm"};
    return "<objectSet>" + VimRefElement("obj", rootFolder) + VimBoolElement("skip", false) +
           Traversal("folder", "Folder", "childEntity", fromFolder) +
           Traversal("dcVm", "Datacenter", "vmFolder", {"folder"}) +
           Traversal("dcHost", "Datacenter", "hostFolder", {"folder"}) +
           Traversal("dcDatastore", "Datacenter", "datastoreFolder", {"folder"}) +
           Traversal("dcNetwork", "Datacenter", "networkFolder", {"folder"}) +
           Traversal("crHost", "ComputeResource", "host", {}) +
           Traversal("crPool", "ComputeResource", "resourcePool", {"poolPool", "poolVm"}) +
           Traversal("poolPool", "ResourcePool", "resourcePool", {"poolPool", "poolVm"}) +
           Traversal("poolVm", "ResourcePool", "vm", {}) + "</objectSet>";
}

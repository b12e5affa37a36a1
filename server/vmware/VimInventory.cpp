// The inventory's objects as records whose parents are indexes into the same list.
#include "VimReply.h"

#include <unordered_map>

std::vector<VimInventoryItem> DecodeInventoryObjects(const std::vector<VimObjectContent>& objects)
{
    std::vector<VimInventoryItem> items;
    items.reserve(objects.size());
    for (const VimObjectContent& object : objects) {
        VimInventoryItem item;
        item.record.objectId = object.obj.value;
        item.record.objectType = object.obj.type;
        item.record.name = VimValueText(object.Find("name"));
        item.record.childTypes = VimValueText(object.Find("childType"));
        if (const xmlNode* parent = object.Find("parent")) {
            const VimMoRef ref = DecodeMoRef(parent);
            item.parentType = ref.type;
            item.parentId = ref.value;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<VimInventoryRecord> IndexInventory(std::vector<VimInventoryItem> items)
{
    const auto key = [](const std::string& type, const std::string& id) { return type + '\n' + id; };
    std::unordered_map<std::string, int32_t> indexes;
    std::vector<VimInventoryItem> unique;
    unique.reserve(items.size());
    for (VimInventoryItem& item : items)
        // One object reached by two paths of the traversal is listed once.
        if (indexes.emplace(key(item.record.objectType, item.record.objectId), static_cast<int32_t>(unique.size())).second)
            unique.push_back(std::move(item));
    std::vector<VimInventoryRecord> records;
    records.reserve(unique.size());
    for (VimInventoryItem& item : unique) {
        const auto parent = indexes.find(key(item.parentType, item.parentId));
        item.record.parentIndex = parent == indexes.end() ? -1 : parent->second;
        records.push_back(std::move(item.record));
    }
    return records;
}

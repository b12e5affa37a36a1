#include "IdPlaceholders.h"

std::string IdPlaceholders(const std::vector<int64_t>& ids, std::vector<BoundValue>& values)
{
    std::string list = "(";
    for (const int64_t id : ids)
    {
        if (list.size() > 1) list += ',';
        list += '?';
        values.emplace_back(id);
    }
    return list + ")";
}

std::string IdPlaceholders(const CTableIdArray& ids, std::vector<BoundValue>& values)
{
    return IdPlaceholders(IdVector(ids), values);
}

std::vector<int64_t> IdVector(const CTableIdArray& ids)
{
    std::vector<int64_t> list;
    for (int64_t index = 0; index < ids.GetSize(); ++index) list.push_back(ids.GetAt(index));
    return list;
}

#pragma once
// What a window registered for changes of one server table receives for each changed row.
#include "SqlVariableArray.h"

#include <cstdint>
#include <string>

struct TableChangeMessage
{
    std::string server;
    std::string table;
    int64_t rowKey = 0;
    // As the server's triggers write it: "insert", "update", "delete".
    std::string operation;
    // The four recorded name and value pairs in their order, empty pairs included.
    CSqlVariableArray values;
};

// Value k of the record as text; empty past the recorded pairs.
inline std::string ChangeValue(const TableChangeMessage& change, size_t k)
{
    return k < change.values.size() ? change.values[k].GetString() : std::string();
}

#pragma once
// One change record as the server's own listeners receive it: the changed table, the row's id,
// the operation, the user, and the four name/value pairs of the change row. A record posted to
// another thread belongs to the receiver.
#include "SqlVariableArray.h"
#include "platform/Message.h"

#include <cstdint>
#include <string>

// Posted to a listener thread's queue: wParam 0, lParam a dbchanged_data the receiver destroys.
constexpr UINT WM_TABLE_CHANGED = WM_USER + 100;

struct dbchanged_data
{
    std::string table;
    int64_t rowkey = 0;
    std::string operation;
    std::string user;
    CSqlVariableArray data;
};

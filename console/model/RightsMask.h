#pragma once
// The rights mask of a user, made from the right names the server grants: each known name adds
// its bits. Terminal commands carry it to servers that check it themselves.
#include "StringArrayEx.h"

#include <cstdint>

int64_t RightsMask(const CStringArrayEx& names);

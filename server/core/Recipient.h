#pragma once
// One recipient of a mail: the address and a display name (may be empty).
#include <string>

struct CRecipient
{
    std::string address;
    std::string name;
    bool operator==(const CRecipient&) const = default;
};

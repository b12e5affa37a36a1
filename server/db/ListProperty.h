#pragma once
// The value of one property of a caller's name=value list, found in one walk over the list's text.
// Reading the whole list into a property list first took memory many times the text's length
// (one string for every item, empty ones included) and time no statement's deadline could cut.
#include "WorkCheck.h"

#include <optional>
#include <string>
#include <string_view>

// The value of the first item named `name` (without regard to case) in `list` read as
// CPropertyList::Parse reads it: items at ';', trimmed; an item that is exactly "=" joins its
// neighbours; an "=" first or last leaves the list without properties. The empty text when there
// is none; nothing once `check` stops the walk. Memory: the value found, at most the list's length.
std::optional<std::string> FindListProperty(std::string_view name, std::string_view list, CWorkCheck& check);

#pragma once
// Stored ";" lists of addresses (name servers, e-mail recipients) as the pages show them.
#include "StringArrayEx.h"

#include <string>

// The items of a ";" list: trimmed, each once, empty items dropped.
CStringArrayEx SplitDistinctList(const std::string& text);

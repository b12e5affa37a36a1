#pragma once
// What terminals report of themselves ("TermStats", "CPUInfo", "IPSettings"): lists of
// name=value items that the page reads without trusting them.
#include "PropertyList.h"

#include <string>

// The items of the text cut at the separator; a text that does not parse has none.
CPropertyList ParseReadings(const std::string& text, char separator);

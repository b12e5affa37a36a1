#pragma once
// Texts for the error numbers the console shows.
#include <cstdint>
#include <string>

// The Windows message text of the codes the console's connection and pages meet (an HRESULT or
// a plain error number); empty for any other.
std::string GetSystemErrorText(uint32_t code);

// The byte count in "kb", "mb" or "gb" (any case) through the format, which takes the value and
// the unit as given ("%.2f %s").
std::string FormatByteSize(const char* format, const std::string& unit, uint64_t bytes);

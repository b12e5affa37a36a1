#pragma once
// Numbers as text and doubles as integers, the same way wherever the system converts them.
#include <cstdint>
#include <string>

// "%d", "%I64d", a double as the shortest text that reads back exactly (a whole number below 1e15
// whole, without point or exponent) and "%f" (six decimals; a huge value is written whole, over
// 300 digits).
std::string FormatInt(int value);
std::string FormatInt64(int64_t value);
std::string FormatDouble(double value);
std::string FormatFixed(double value);
// A double truncated toward zero; NaN gives 0 and values beyond the range saturate.
int64_t TruncateToInt64(double value);
int TruncateToInt(double value);

#pragma once
// Number parsing with the Windows C runtime's rules: leading blanks, an optional sign, digits;
// anything unparsable gives 0, and overflow saturates (glibc's atoi would wrap).
#include <cstdint>
#include <string_view>

int Atoi(std::string_view text);
int64_t Atoi64(std::string_view text);
double Atof(std::string_view text);

#pragma once
// Attribute values as the pages read them. Values come from other consoles, tools and the
// terminals, so any text must read safely.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

// A hexadecimal flag word ("0x10", "ff") that is not 0; junk reads 0, overflow as set.
bool IsHexNonZero(const std::string& text);

// The display clients of the screens in use: the lists of screens 1 to the monitor count (at
// most five), joined in screen order, each id once.
std::string JoinScreenDisplayClients(const std::string& monitors, const std::function<std::string(int screen)>& screenList);

// `VideoPortMapping` as a permutation of the ports 1-5: the valid first occurrences in order,
// then the missing ports in increasing order.
std::array<int, 5> ReadPortMapping(const std::string& text);
std::string PortMappingText(const std::array<int, 5>& mapping);

// `ExperienceSetting`: hexadecimal up to its first character that is no hex digit, keeping the
// low 32 bits.
uint32_t ParseExperienceSetting(const std::string& text);

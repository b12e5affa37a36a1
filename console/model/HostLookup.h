#pragma once
// The system's host-name look-up behind a seam, so that tests script a failure without asking an
// outside resolver.
#include <functional>
#include <optional>
#include <string>

using HostLookupFunction = std::function<std::optional<std::string>(const std::string& name)>;

// The first IPv4 address of the name in dotted form, or none.
std::optional<std::string> LookupHostAddress(const std::string& name);
// Replaces the look-up; an empty function restores the system's.
void SetHostLookup(HostLookupFunction lookup);

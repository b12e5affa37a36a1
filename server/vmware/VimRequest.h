#pragma once
// SOAP request bodies; every value passes through the XML escaper.
#include "VimReply.h"

#include <string>
#include <string_view>

std::string VimElement(std::string_view name, std::string_view text);
std::string VimBoolElement(std::string_view name, bool value);
std::string VimRefElement(std::string_view name, const VimMoRef& ref);
std::string VimEnvelope(std::string_view method, const VimMoRef& target, std::string_view arguments);

#pragma once
// Text from data placed into an HTML document: &, <, > and " become entities, so a stored value
// cannot add markup to a report.
#include <string>
#include <string_view>

std::string HtmlEscape(std::string_view text);

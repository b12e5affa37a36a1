#pragma once
// A statement as the log may show it: every quoted literal (text or blob) becomes '***', so that
// passwords and other values a peer sends never reach the log.
#include <string>
#include <string_view>

std::string MaskedSql(std::string_view sql);

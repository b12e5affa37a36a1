#pragma once
#include <string>

// True for "https://" host [":" port] "/sdk" whose host is a host name or an IP literal ("[...]" for
// IPv6); anything else would put outside text into the URL.
bool IsValidVimAddress(const std::string& address);

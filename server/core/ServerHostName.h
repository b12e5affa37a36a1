#pragma once
// The local host name in upper case, stored by the TCP 2031 listener when it starts; empty until
// then. Any thread.
#include <string>

std::string GetServerHostName();
void SetServerHostName(const std::string& name);
// gethostname(2) in upper case; empty when it fails.
std::string LocalHostNameUpper();

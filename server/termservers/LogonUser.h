#pragma once
// The domain and user name of a terminal-server log-on: a given domain keeps the user text as it
// is; without one, "DOMAIN\user" is split at the first backslash and a plain user name gets the
// default domain.
#include <string>

struct LogonUser
{
    std::string domain;
    std::string user;
};

LogonUser SplitLogonUser(const std::string& domain, const std::string& user, const std::string& defaultDomain);

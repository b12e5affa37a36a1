#include "LogonUser.h"

LogonUser SplitLogonUser(const std::string& domain, const std::string& user, const std::string& defaultDomain)
{
    if (!domain.empty()) return {domain, user};
    const size_t slash = user.find('\\');
    if (slash == std::string::npos) return {defaultDomain, user};
    return {user.substr(0, slash), user.substr(slash + 1)};
}

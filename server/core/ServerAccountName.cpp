#include "ServerAccountName.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

std::string ServerAccountName()
{
    std::vector<char> buffer(1024);
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    while ((rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return rc == 0 && found ? std::string(found->pw_name) : std::string();
}

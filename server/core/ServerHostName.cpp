#include "ServerHostName.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_name;

}  // namespace

std::string GetServerHostName()
{
    std::lock_guard lock(g_mutex);
    return g_name;
}

void SetServerHostName(const std::string& name)
{
    std::lock_guard lock(g_mutex);
    g_name = name;
}

std::string LocalHostNameUpper()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

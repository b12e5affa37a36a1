/*
 * Turns accounts and stored group names into Linux group ids through NSS. GetGroups goes from a
 * uid to its group list; ResolveStoredGroup tries the spellings from GroupNameCandidates in order
 * and stops at the first the provider knows. The NSS provider keeps no state, as each call has its
 * own buffer.
 */
#include "IdentityProvider.h"

#include "StringEx.h"
#include "platform/Settings.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

size_t NssBufferSize()
{
    const long size = sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit. The size is only a start: the callers double
    // it on ERANGE.
    return size > 0 ? size_t(size) : 16384;
}

std::string LowerDashed(std::string name)
{
    for (char& c : name) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void AddCandidates(const std::string& name, const std::map<std::string, std::string>& aliases,
                   std::vector<std::string>& out)
{
    const auto add = [&out](const std::string& n) {
        // A spelling already listed keeps its earlier place, so no name is looked up twice.
        if (!n.empty() && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    };
    add(name);
    for (const auto& [stored, linuxName] : aliases)
        if (EqualNoCase(stored, name)) add(linuxName);
    add(LowerDashed(name));
}

}  // namespace

std::optional<std::vector<gid_t>> CNssIdentityProvider::GetGroups(const CCallerIdentity& caller)
{
    std::vector<char> buffer(NssBufferSize());
    passwd entry{};
    passwd* found = nullptr;
    int rc;
    while ((rc = getpwuid_r(caller.uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found) return std::nullopt;

    std::vector<gid_t> groups(32);
    int count = int(groups.size());
    // When the array is too small, glibc puts the needed number in count: with 40 groups the first
    // call fails, the array grows from 32 to 40 and the second call fills it. Doubling covers a
    // count that did not grow.
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count) > groups.size() ? size_t(count) : groups.size() * 2);
        count = int(groups.size());
    }
    groups.resize(size_t(count));
    return groups;
}

std::optional<gid_t> CNssIdentityProvider::FindGroup(const std::string& name)
{
    std::vector<char> buffer(NssBufferSize());
    group entry{};
    group* found = nullptr;
    int rc;
    while ((rc = getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (rc != 0 || !found) return std::nullopt;
    return found->gr_gid;
}

std::vector<std::string> GroupNameCandidates(const std::string& storedName)
{
    const auto aliases = GetSettingsSection("GroupAliases");
    std::vector<std::string> out;
    // Without aliases, "DOMAIN\Domain Users" gives itself, "domain\domain-users", "Domain Users"
    // and "domain-users", in that order.
    AddCandidates(storedName, aliases, out);
    const auto slash = storedName.find('\\');
    if (slash != std::string::npos) AddCandidates(storedName.substr(slash + 1), aliases, out);
    return out;
}

std::optional<gid_t> ResolveStoredGroup(IIdentityProvider& provider, const std::string& storedName)
{
    for (const auto& name : GroupNameCandidates(storedName))
        if (auto gid = provider.FindGroup(name)) return gid;
    return std::nullopt;
}

#pragma once
// Where accounts and groups come from. The real provider asks NSS (so local files, LDAP, SSSD and
// winbind all work); tests script their own.
#include "CallerContext.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class IIdentityProvider {
public:
    virtual ~IIdentityProvider() = default;
    // Every group of the account, its primary group included; none when the account is unknown.
    virtual std::optional<std::vector<gid_t>> GetGroups(const CCallerIdentity& caller) = 0;
    // The group of exactly this name.
    virtual std::optional<gid_t> FindGroup(const std::string& name) = 0;
};

class CNssIdentityProvider final : public IIdentityProvider {
public:
    std::optional<std::vector<gid_t>> GetGroups(const CCallerIdentity& caller) override;
    std::optional<gid_t> FindGroup(const std::string& name) override;
};

// The Linux group names a stored group name may stand for, in the order they are tried: the name
// itself, its alias from the settings file's [GroupAliases] section, the name in lower case with
// blanks as '-'; for "DOMAIN\Group" the same three again for the name without its domain.
std::vector<std::string> GroupNameCandidates(const std::string& storedName);

// The gid of the first candidate of `storedName` that names an existing group.
std::optional<gid_t> ResolveStoredGroup(IIdentityProvider& provider, const std::string& storedName);

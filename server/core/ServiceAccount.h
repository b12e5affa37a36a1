#pragma once
// The server's own system account "brevane" with its group, and the install folder it is given.
// `prefix` is the folder whose etc/passwd and etc/group hold the accounts: "/" for the system's
// own (read through NSS), another for a scratch system. Each step says on standard output what it
// changed and on standard error why it failed; a second run changes nothing.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct ServiceAccount
{
    uid_t uid = 0;
    gid_t gid = 0;
};

constexpr const char* kServiceAccountName = "brevane";

// Makes the group and the account when missing: a system account without a login shell whose home
// is the install folder.
std::optional<ServiceAccount> EnsureServiceAccount(const std::string& prefix, const std::string& home);

// The group of the account, without making anything.
std::optional<gid_t> FindServiceGroup(const std::string& prefix);

// False, with the reason, for a folder of the system or a home folder: the install folder's name
// usually comes from the folder -RegServer was started in.
bool MayGiveFolder(const std::string& folder);

// The folder (made when missing) and everything in it become the account's, except programs
// (files with an execute bit) and the paths kept (the settings file, a unit folder), which stay
// their owner's. Links are not followed.
bool GiveFolderToAccount(const std::string& folder, const ServiceAccount& account, const std::vector<std::string>& kept);
